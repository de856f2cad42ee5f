// The physics of one world: rigid bodies, static boxes and cars simulated each fixed step, and trigger
// entries and exits reported to the world.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/Handle.h"
#include "engine/World.h"
#include "physics/Colliders.h"

namespace g22 {

class VehicleController;

class PhysicsWorld : public PhysicsHook {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  // Installs physics into a world and returns it.
  static PhysicsWorld& Install(World& world);
  static PhysicsWorld* Of(World& world) { return dynamic_cast<PhysicsWorld*>(world.Physics()); }

  // One fixed step: two simulation substeps of half of `dt`, then the triggers.
  void Step(float dt) override;
  bool VolumeBounds(const GameObject& object, Vec3& center, Vec3& halfExtents) const override;

  void AddCollider(BoxCollider& c);
  void RemoveCollider(BoxCollider& c);
  void AddBody(RigidBody& b);
  void RemoveBody(RigidBody& b);
  void AddVehicle(VehicleController& v);
  void RemoveVehicle(VehicleController& v);

  size_t ColliderCount() const { return colliders_.size(); }
  size_t BodyCount() const { return bodies_.size(); }
  // What the simulation holds: static boxes, moving bodies, cars (for tests and benchmarks).
  size_t SimulatedStaticCount() const;
  size_t SimulatedBodyCount() const;
  size_t SimulatedVehicleCount() const;

  static constexpr int kSubsteps = 2;

 private:
  struct Impl;
  void SyncMembership();
  void SyncBeforeStep();
  void WriteBack();
  void UpdateTriggers();

  World& world_;
  std::unique_ptr<Impl> impl_;
  std::vector<Ref<BoxCollider>> colliders_;
  std::vector<Ref<RigidBody>> bodies_;
  std::vector<Ref<VehicleController>> vehicles_;
  bool membershipDirty_ = true;
  struct Pair {
    Ref<BoxCollider> collider;
    Ref<BoxCollider> trigger;
  };
  std::vector<Pair> overlapping_;
};

}  // namespace g22

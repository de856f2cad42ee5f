// The physics of one world: moves rigid bodies each fixed step and reports trigger entries and exits.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/Handle.h"
#include "engine/World.h"
#include "physics/Colliders.h"

namespace g22 {

class PhysicsWorld : public PhysicsHook {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  // Installs physics into a world and returns it.
  static PhysicsWorld& Install(World& world);
  static PhysicsWorld* Of(World& world) { return dynamic_cast<PhysicsWorld*>(world.Physics()); }

  void Step(float dt) override;
  bool VolumeBounds(const GameObject& object, Vec3& center, Vec3& halfExtents) const override;

  void AddCollider(BoxCollider& c);
  void RemoveCollider(BoxCollider& c);
  void AddBody(RigidBody& b);
  void RemoveBody(RigidBody& b);

  size_t ColliderCount() const { return colliders_.size(); }
  size_t BodyCount() const { return bodies_.size(); }

 private:
  void IntegrateBodies(float dt);
  void UpdateTriggers();

  World& world_;
  std::vector<Ref<BoxCollider>> colliders_;
  std::vector<Ref<RigidBody>> bodies_;
  struct Pair {
    Ref<BoxCollider> collider;
    Ref<BoxCollider> trigger;
  };
  std::vector<Pair> overlapping_;
};

}  // namespace g22

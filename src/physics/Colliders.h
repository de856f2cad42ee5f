// Box colliders and trigger volumes, and the rigid body that moves an object under physics.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace g22 {

class PhysicsWorld;

// An oriented box in the object's space. A trigger reports what enters it instead of stopping it; a
// detector (solid false) reports its own entries into triggers but takes no part in collisions.
class BoxCollider : public Component {
  G22_COMPONENT(BoxCollider)
  Vec3 center;
  Vec3 size{1, 1, 1};
  bool isTrigger = false;
  bool solid = true;

  void OnEnable() override;
  void OnDisable() override;

  struct WorldBox {
    Vec3 center;
    Vec3 axis[3];
    Vec3 half;
  };
  WorldBox GetWorldBox() const;

  // Physics-internal: the world box as of the summed transform versions of the object's chain, so boxes
  // that did not move are not worked out again every step.
  WorldBox cachedBox;
  Vec3 cachedMin, cachedMax;
  uint64_t cachedVersion = ~uint64_t{0};
  bool cachedOnBody = false;  // carried by a rigid body: moved by the simulation without version bumps
};

class RigidBody : public Component {
  G22_COMPONENT(RigidBody)
  Vec3 velocity;
  Vec3 angularVelocity;  // radians per second, world axes
  bool kinematic = false;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  float mass = 1200.0f;
  bool useGravity = true;

  void OnEnable() override;
  void OnDisable() override;
};

bool BoxesOverlap(const BoxCollider::WorldBox& a, const BoxCollider::WorldBox& b);

}  // namespace g22

/*
 * Registers box colliders and rigid bodies with the world's PhysicsWorld for as long as they are
 * enabled, and supplies the geometry for testing them. GetWorldBox turns a collider into an
 * oriented box in world space, and BoxesOverlap compares two such boxes.
 */
#include "physics/Colliders.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"

namespace g22 {

G22_REFLECT(BoxCollider) {
  t.Field("center", &BoxCollider::center);
  t.Field("size", &BoxCollider::size);
  t.Field("isTrigger", &BoxCollider::isTrigger);
}

G22_REFLECT(RigidBody) {
  t.Field("velocity", &RigidBody::velocity);
  t.Field("kinematic", &RigidBody::kinematic);
  // A second name for the same member, so either spelling reads and writes one flag.
  t.Field("isKinematic", &RigidBody::kinematic);
  t.Field("drag", &RigidBody::drag);
  t.Field("mass", &RigidBody::mass);
}

void BoxCollider::OnEnable() {
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->AddCollider(*this);
}
void BoxCollider::OnDisable() {
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->RemoveCollider(*this);
}

void RigidBody::OnEnable() {
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->AddBody(*this);
}
void RigidBody::OnDisable() {
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->RemoveBody(*this);
}

BoxCollider::WorldBox BoxCollider::GetWorldBox() const {
  const GameObject& o = Object();
  Quat r = o.WorldRotation();
  Vec3 s = o.LossyScale();
  WorldBox b;
  b.center = o.TransformPoint(center);
  b.axis[0] = r * Vec3{1, 0, 0};
  b.axis[1] = r * Vec3{0, 1, 0};
  b.axis[2] = r * Vec3{0, 0, 1};
  // The axes carry rotation only, so scale goes in here. The absolute value keeps mirrored objects
  // valid: size 2 at scale -3 gives a half extent of 3.
  b.half = {std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f, std::fabs(size.z * s.z) * 0.5f};
  return b;
}

bool BoxesOverlap(const BoxCollider::WorldBox& a, const BoxCollider::WorldBox& b) {
  // Separating axis test for two oriented boxes: 3 + 3 face axes and 9 edge cross products.
  Vec3 d = b.center - a.center;
  auto separated = [&](Vec3 axis) {
    float len = axis.Length();
    // Parallel edges have a cross product near zero, which gives no direction to test; the face
    // axes settle that case.
    if (len < 1e-6f) return false;
    axis = axis / len;
    float ra = a.half.x * std::fabs(Dot(a.axis[0], axis)) + a.half.y * std::fabs(Dot(a.axis[1], axis)) +
               a.half.z * std::fabs(Dot(a.axis[2], axis));
    float rb = b.half.x * std::fabs(Dot(b.axis[0], axis)) + b.half.y * std::fabs(Dot(b.axis[1], axis)) +
               b.half.z * std::fabs(Dot(b.axis[2], axis));
    // Compares the distance between centres along the axis with the summed half widths. Boxes that
    // just touch count as overlapping: half widths 1 and 1 at distance 2 are not separated.
    return std::fabs(Dot(d, axis)) > ra + rb;
  };
  // One separating axis settles it, so the six cheaper face axes are tried before the cross
  // products.
  for (int i = 0; i < 3; ++i) {
    if (separated(a.axis[i]) || separated(b.axis[i])) return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (separated(Cross(a.axis[i], b.axis[j]))) return false;
    }
  }
  return true;
}

}  // namespace g22

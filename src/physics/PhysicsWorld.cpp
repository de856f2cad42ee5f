#include "physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/GameObject.h"

namespace g22 {

PhysicsWorld::PhysicsWorld(World& world) : world_(world) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Install(World& world) {
  auto p = std::make_unique<PhysicsWorld>(world);
  PhysicsWorld& ref = *p;
  world.SetPhysics(std::move(p));
  return ref;
}

void PhysicsWorld::AddCollider(BoxCollider& c) {
  Ref<BoxCollider> r(&c);
  if (std::find(colliders_.begin(), colliders_.end(), r) == colliders_.end()) colliders_.push_back(r);
}

void PhysicsWorld::RemoveCollider(BoxCollider& c) {
  Ref<BoxCollider> r(&c);
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), r), colliders_.end());
  // A collider that is switched off or removed leaves its triggers silently, as the engine it mimics does.
  for (const Pair& p : overlapping_) {
    if ((p.collider == r || p.trigger == r) && p.collider && p.trigger) {
      world_.ForgetOverlap(p.collider->Object(), p.trigger->Object());
    }
  }
  overlapping_.erase(std::remove_if(overlapping_.begin(), overlapping_.end(),
                                    [&](const Pair& p) { return p.collider == r || p.trigger == r; }),
                     overlapping_.end());
}

void PhysicsWorld::AddBody(RigidBody& b) {
  Ref<RigidBody> r(&b);
  if (std::find(bodies_.begin(), bodies_.end(), r) == bodies_.end()) bodies_.push_back(r);
  b.seenTransformVersion = b.Object().TransformVersion();
}

void PhysicsWorld::RemoveBody(RigidBody& b) {
  Ref<RigidBody> r(&b);
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), r), bodies_.end());
}

void PhysicsWorld::IntegrateBodies(float dt) {
  for (auto& ref : bodies_) {
    RigidBody* b = ref.Get();
    if (b == nullptr || b->kinematic) continue;
    GameObject& o = b->Object();
    b->velocity = b->velocity * (1.0f / (1.0f + dt * b->drag));
    o.SetWorldPoseFromPhysics(o.WorldPosition() + b->velocity * dt, o.WorldRotation());
  }
}

void PhysicsWorld::UpdateTriggers() {
  colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(), [](const auto& r) { return !r; }),
                   colliders_.end());
  std::vector<BoxCollider*> triggers, movers;
  for (auto& r : colliders_) {
    BoxCollider* c = r.Get();
    if (!c->Object().ActiveInHierarchy()) continue;
    (c->isTrigger ? triggers : movers).push_back(c);
  }
  std::vector<Pair> now;
  for (BoxCollider* t : triggers) {
    BoxCollider::WorldBox tb = t->GetWorldBox();
    GameObject& troot = t->Object().Root();
    for (BoxCollider* m : movers) {
      if (&m->Object().Root() == &troot) continue;
      if (BoxesOverlap(tb, m->GetWorldBox())) now.push_back({m, t});
    }
  }
  auto contains = [](const std::vector<Pair>& v, const Pair& p) {
    return std::any_of(v.begin(), v.end(), [&](const Pair& q) { return q.collider == p.collider && q.trigger == p.trigger; });
  };
  std::vector<Pair> before;
  before.swap(overlapping_);
  overlapping_ = now;
  for (const Pair& p : before) {
    if (!contains(now, p) && p.collider && p.trigger) {
      world_.ReportTriggerExit(p.collider->Object(), p.trigger->Object());
    }
  }
  for (const Pair& p : now) {
    if (!contains(before, p) && p.collider && p.trigger) {
      world_.ReportTriggerEnter(p.collider->Object(), p.trigger->Object());
    }
  }
}

void PhysicsWorld::Step(float dt) {
  IntegrateBodies(dt);
  UpdateTriggers();
}

bool PhysicsWorld::VolumeBounds(const GameObject& object, Vec3& center, Vec3& halfExtents) const {
  for (Component* c : object.Components()) {
    if (auto* b = dynamic_cast<BoxCollider*>(c); b != nullptr && b->isTrigger) {
      BoxCollider::WorldBox wb = b->GetWorldBox();
      center = wb.center;
      halfExtents = wb.half;
      return true;
    }
  }
  return false;
}

}  // namespace g22

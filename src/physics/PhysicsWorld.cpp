/*
 * Runs the cars, rigid bodies, solid boxes and trigger volumes of a world on the Bullet library.
 * The Add and Remove methods merely edit lists of handles and mark them dirty; the next Step turns
 * those lists into Bullet objects. Step then pushes game-side changes into Bullet, takes the
 * drivers' input, advances the simulation in substeps, writes poses and velocities back to the
 * components, and finally compares trigger overlaps with those of the step before. The order
 * matters: the later stages dereference component handles that the first stage has checked, and
 * triggers are tested against the poses just written back.
 */
#include "physics/PhysicsWorld.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/GameObject.h"
#include "physics/VehicleController.h"

namespace g22 {

bool VehicleHasDrivingModel() { return true; }

namespace {

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform PoseOf(const GameObject& o) { return btTransform(ToBt(o.WorldRotation()), ToBt(o.WorldPosition())); }

// Any transform write on the object or above it changes this sum.
uint64_t ChainVersion(const GameObject& o) {
  // The extra 1 per level makes an ancestor with version 0 count too, so gaining or losing a
  // parent also changes the sum.
  uint64_t v = 0;
  for (const GameObject* p = &o; p != nullptr; p = p->Parent()) v += p->TransformVersion() + 1;
  return v;
}

// Bullet keeps a collision margin inside the box; thin boxes (a road slab) get a thinner one.
std::unique_ptr<btBoxShape> MakeBox(Vec3 half) {
  // setMargin leaves the outer size of the box as it was and moves only the inner core. A slab
  // with half extents 2, 0.05 and 2 gets a margin of 0.025; the floor of 0.001 covers a box with
  // no thickness.
  auto box = std::make_unique<btBoxShape>(ToBt(half));
  float thinnest = std::min({half.x, half.y, half.z});
  if (thinnest < 0.08f) box->setMargin(std::max(thinnest * 0.5f, 0.001f));
  return box;
}

// The exact entry of the segment from + dir * [0, 1] into a box of half extents `half` around the origin of
// `pose`: the fraction and the world normal of the face it enters; false when it misses or starts inside.
bool SegmentIntoBox(const btTransform& pose, const btVector3& half, const btVector3& fromWorld,
                    const btVector3& toWorld, btScalar& fraction, btVector3& normal) {
  // Working in the box's own space turns the test into three pairs of axis-aligned planes. The
  // segment is inside the box where its intervals between the planes overlap. With half extents of
  // 1, a segment from y = 3 to y = -1 has dir.y = -4, so it enters at 0.5 and leaves at 1, and the
  // result is fraction 0.5 with the normal pointing up.
  btVector3 from = pose.invXform(fromWorld);
  btVector3 dir = pose.getBasis().transpose() * (toWorld - fromWorld);
  btScalar enter = 0, leave = 1;
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    // A segment parallel to this pair of planes would divide by zero. It either lies between them
    // all the way, and the axis sets no limit, or it misses the box.
    if (std::fabs(dir[i]) < 1e-9f) {
      if (from[i] < -half[i] || from[i] > half[i]) return false;
      continue;
    }
    btScalar a = (-half[i] - from[i]) / dir[i], b = (half[i] - from[i]) / dir[i];
    // Travel towards plus enters through the minus face, and the other way round. This is settled
    // before the swap below, which only puts the two crossings in order of travel.
    btScalar faceSign = dir[i] > 0 ? -1.0f : 1.0f;
    if (a > b) std::swap(a, b);
    if (a > enter) {
      enter = a;
      axis = i;
      sign = faceSign;
    }
    leave = std::min(leave, b);
    // Since enter starts at 0 and leave at 1, this also turns down boxes wholly behind the start
    // or beyond the end of the segment.
    if (enter > leave) return false;
  }
  if (axis < 0) {
    // The ray starts inside the box (a car set down with its chassis on the ground): the wheel is fully
    // compressed against the face the ray points away from, so the suspension lifts the car out.
    axis = 0;
    // The axis the ray runs along most closely is picked, so a wheel ray pointing down gets an
    // upward normal from a level box.
    for (int i = 1; i < 3; ++i) {
      if (std::fabs(dir[i]) > std::fabs(dir[axis])) axis = i;
    }
    sign = dir[axis] > 0 ? -1.0f : 1.0f;
    enter = 0;
  }
  btVector3 n(0, 0, 0);
  n[axis] = sign;
  fraction = enter;
  // The normal needs the rotation alone; applying the whole pose would add the box's position to
  // it.
  normal = pose.getBasis() * n;
  return true;
}

// Wheel rays, answered exactly against the boxes the broadphase offers (every shape here is a box or a
// compound of boxes): the general ray-convex tests drift on long slabs and at the seams between them. The
// car's own chassis is skipped.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(btCollisionWorld& world, const btCollisionObject& self) : world_(world), self_(self) {}

  // Collects the nearest hit among the broadphase candidates and fills the result for the vehicle.
  // Null means that the wheel touches nothing. The hit fraction runs from 0 at the start of the
  // ray to 1 at its end, and the vehicle derives the suspension length from it.
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Gather : btBroadphaseRayCallback {
      Gather(const btVector3& a, const btVector3& b, const btCollisionObject* me) : from(a), to(b), self(me) {
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) {
          // The broadphase tests bounding boxes with the inverse direction, the signs and the ray
          // length, so they must be filled in before rayTest. A zero component gets a huge inverse
          // instead of a division by zero.
          m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
          m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(b - a);
      }
      bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self || !obj->hasContactResponse()) return true;
        Test(obj, obj->getWorldTransform(), obj->getCollisionShape());
        return true;
      }
      void Test(const btCollisionObject* obj, const btTransform& pose, const btCollisionShape* shape) {
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
          btScalar f;
          btVector3 n;
          btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
          // Starting best at 1 with a strict comparison means that a face exactly at the ray's end
          // does not count, and that the first of two equally near boxes is kept.
          if (SegmentIntoBox(pose, half, from, to, f, n) && f < best) {
            best = f;
            normal = n;
            hit = obj;
          }
        } else if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
          auto* compound = static_cast<const btCompoundShape*>(shape);
          for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            // A child's pose is relative to its compound, so the two are multiplied. The hit is
            // still credited to the outer object, because that is what owns the rigid body.
            Test(obj, pose * compound->getChildTransform(i), compound->getChildShape(i));
          }
        }
      }
      btVector3 from, to;
      const btCollisionObject* self;
      const btCollisionObject* hit = nullptr;
      btScalar best = 1;
      btVector3 normal{0, 1, 0};
    } gather(from, to, &self_);
    world_.getBroadphase()->rayTest(from, to, gather);
    if (gather.hit == nullptr) return nullptr;
    const btRigidBody* body = btRigidBody::upcast(gather.hit);
    if (body == nullptr) return nullptr;
    result.m_hitPointInWorld = from.lerp(to, gather.best);
    result.m_hitNormalInWorld = gather.normal;
    result.m_distFraction = gather.best;
    return const_cast<btRigidBody*>(body);
  }

 private:
  btCollisionWorld& world_;
  const btCollisionObject& self_;
};

constexpr float kWheelRadius = 0.34f;
constexpr float kFrictionSlip = 3.0f;
constexpr float kHandbrakeSlip = 1.2f;

// Springs sized so the car sits at about 40 % of the rest length, kept within what the step can carry.
float SuspensionStiffness(float restLength) {
  // Bullet multiplies the stiffness by the chassis mass, so mass does not appear here; each of
  // four springs carries a quarter of gravity. A rest length of 0.2 gives 9.81 / 0.32, about 30.7,
  // which compresses by 0.08 at rest, 40 % of 0.2. At 0.5 the formula gives 12.3 and the lower
  // limit of 20 applies, so that car sinks less.
  return std::clamp(9.81f / (4.0f * 0.4f * std::max(restLength, 0.001f)), 20.0f, 300.0f);
}

}  // namespace

// A city has a few dozen contacts at a time: pools of 256 (the library reserves 4096 of each) save memory.
static btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

// Owns the Bullet side. Bullet keeps raw pointers to shapes, bodies and vehicles, so an object has
// to leave the world before it is destroyed. The world is declared after the parts it is built
// from and before the lists of objects, so the lists are destroyed first and those parts last.
struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{SmallPools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

  // One solid box that no rigid body carries. The version is the chain sum at which its pose was
  // last copied to Bullet.
  struct StaticBox {
    Ref<BoxCollider> collider;
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btRigidBody> body;
    uint64_t version = 0;
  };
  std::vector<std::unique_ptr<StaticBox>> statics;

  // The vehicle holds a raw pointer to the raycaster, so the raycaster is declared first and
  // outlives it. inWorld records whether the vehicle is registered as an action, which is not the
  // case while its body is kinematic.
  struct Car {
    Ref<VehicleController> controller;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    bool inWorld = false;
  };

  // One RigidBody component and its Bullet counterpart. The mass, gravity, kinematic and
  // last-velocity fields hold what was last exchanged with the component; a difference from the
  // component means that game code has changed it since.
  struct Body {
    Ref<RigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::vector<Ref<BoxCollider>> colliders;
    std::unique_ptr<btRigidBody> body;
    bool kinematic = false;
    float mass = 0;
    bool gravity = true;
    Vec3 lastVelocity, lastAngular;
    uint64_t version = 0;
    std::unique_ptr<Car> car;
  };
  std::vector<std::unique_ptr<Body>> bodies;

  Impl() { dynamics.setGravity(btVector3(0, -9.81f, 0)); }

  ~Impl() {
    for (auto& b : bodies) RemoveBodyFromWorld(*b);
    for (auto& s : statics) dynamics.removeRigidBody(s->body.get());
  }

  void RemoveCarFromWorld(Car& c) {
    if (c.inWorld) dynamics.removeAction(c.vehicle.get());
    c.inWorld = false;
  }

  void RemoveBodyFromWorld(Body& b) {
    // The action goes first, because the vehicle works on the body that is about to leave.
    if (b.car) RemoveCarFromWorld(*b.car);
    if (b.body) dynamics.removeRigidBody(b.body.get());
  }

  void AddBodyToWorld(Body& b) {
    dynamics.addRigidBody(b.body.get());
    if (b.car && !b.kinematic) {
      dynamics.addAction(b.car->vehicle.get());
      b.car->inWorld = true;
    }
  }

  // Mass, inertia, gravity and the kinematic flag; the body must be out of the world while they change.
  void ConfigureBody(Body& b) {
    RigidBody& rb = *b.rb.Get();
    b.kinematic = rb.kinematic;
    b.mass = rb.mass;
    b.gravity = rb.useGravity;
    btRigidBody& body = *b.body;
    // The flags are read before setMassProps and written back after it, because a mass of zero
    // makes Bullet set its static flag, and a body marked static would not count as purely
    // kinematic.
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.kinematic) {
      body.setMassProps(0, btVector3(0, 0, 0));
      body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
    } else {
      // A compound without boxes has no extent to derive inertia from, so the mass itself is used
      // about each axis: 1200 for a body of mass 1200. Zero inertia would leave the body unable to
      // turn.
      btVector3 inertia(1, 1, 1);
      if (b.compound->getNumChildShapes() > 0)
        b.compound->calculateLocalInertia(b.mass, inertia);
      else
        inertia *= b.mass;
      body.setMassProps(std::max(b.mass, 0.001f), inertia);
      body.setCollisionFlags(flags);
      body.setLinearVelocity(ToBt(rb.velocity));
      body.setAngularVelocity(ToBt(rb.angularVelocity));
    }
    // addRigidBody gives the world's gravity to dynamic bodies that lack this flag, so zeroing the
    // gravity alone would be undone when the body is added. setGravity stores a force scaled by
    // mass, which is why the mass is set earlier.
    body.setFlags(b.gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(b.gravity ? dynamics.getGravity() : btVector3(0, 0, 0));
    body.updateInertiaTensor();
    // Bullet puts slow bodies to sleep, and a sleeping car would not respond to engine force.
    body.setActivationState(DISABLE_DEACTIVATION);
    b.lastVelocity = rb.velocity;
    b.lastAngular = rb.angularVelocity;
  }

  // The chassis shape: the body's solid boxes in the body object's own space.
  void BuildCompound(Body& b) {
    // Child poses are relative to the object's origin, so the Bullet body and the game object
    // share one pose and that origin is the centre of mass. The compound keeps raw pointers to the
    // boxes, so both are replaced together, and the body must be out of the world meanwhile.
    GameObject& owner = b.rb->Object();
    Quat invRot = owner.WorldRotation().Inverse();
    Vec3 origin = owner.WorldPosition();
    b.compound = std::make_unique<btCompoundShape>();
    b.boxes.clear();
    for (auto& ref : b.colliders) {
      BoxCollider::WorldBox wb = ref->GetWorldBox();
      auto box = MakeBox(wb.half);
      GameObject& co = ref->Object();
      Quat localRot = invRot * co.WorldRotation();
      Vec3 localPos = invRot * (wb.center - origin);
      b.compound->addChildShape(btTransform(ToBt(localRot), ToBt(localPos)), box.get());
      b.boxes.push_back(std::move(box));
    }
    if (b.body) b.body->setCollisionShape(b.compound.get());
  }

  // Needs the Bullet body and the compound to exist already, since the wheels are placed from the
  // bounds of the chassis. The car is not registered with the world here; AddBodyToWorld does
  // that.
  void BuildCar(Body& b, VehicleController& vc) {
    auto car = std::make_unique<Car>();
    car->controller = Ref<VehicleController>(&vc);
    car->raycaster = std::make_unique<WheelRaycaster>(dynamics, *b.body);
    car->tuning.m_frictionSlip = kFrictionSlip;
    car->tuning.m_maxSuspensionForce = 60000.0f;
    car->tuning.m_maxSuspensionTravelCm = 50.0f;
    car->vehicle = std::make_unique<btRaycastVehicle>(car->tuning, b.body.get(), car->raycaster.get());
    // Right is x, up is y and forward is z, matching the basis column that Step reads as forward.
    car->vehicle->setCoordinateSystem(0, 1, 2);

    // These bounds stand in for a chassis without boxes. They give wheels 0.75 to either side,
    // 1.47 ahead and behind, and a ray start at y = 0.18.
    btVector3 lo(-0.9f, 0.2f, -2.1f), hi(0.9f, 1.4f, 2.1f);
    if (b.compound->getNumChildShapes() > 0) {
      b.compound->getAabb(btTransform::getIdentity(), lo, hi);
      // The compound's bounds are padded by its own margin, which is taken off again to get the
      // extent of the boxes.
      btScalar m = b.compound->getMargin();
      lo += btVector3(m, m, m);
      hi -= btVector3(m, m, m);
    }
    btVector3 mid = (lo + hi) * 0.5f;
    float halfX = std::max((hi.x() - lo.x()) * 0.5f - 0.15f, 0.3f);
    float halfZ = std::max((hi.z() - lo.z()) * 0.5f * 0.7f, 0.5f);
    // Just under the chassis, so the wheel rays start outside the car's own boxes.
    float y = lo.y() - 0.02f;
    const btVector3 down(0, -1, 0), axle(-1, 0, 0);
    for (int i = 0; i < 4; ++i) {
      // Wheels 0 and 1 are the front pair and 2 and 3 the rear, the -x side first in each pair.
      // WriteWheelCentres hands out heights by the same index, so changing this order changes
      // which wheel a height belongs to.
      bool front = i < 2;
      float x = mid.x() + ((i % 2 == 0) ? -halfX : halfX);
      float z = mid.z() + (front ? halfZ : -halfZ);
      float rest = front ? vc.frontSuspensionDistance : vc.rearSuspensionDistance;
      car->vehicle->addWheel(btVector3(x, y, z), down, axle, rest, kWheelRadius, car->tuning, front);
    }
    b.car = std::move(car);
    UpdateWheels(*b.car, vc);
  }

  // Runs before each step as well as when the car is built, so a suspension distance changed in
  // play takes effect without rebuilding the car.
  static void UpdateWheels(Car& car, const VehicleController& vc) {
    for (int i = 0; i < car.vehicle->getNumWheels(); ++i) {
      btWheelInfo& w = car.vehicle->getWheelInfo(i);
      float rest = std::max(w.m_bIsFrontWheel ? vc.frontSuspensionDistance : vc.rearSuspensionDistance, 0.0f);
      float k = SuspensionStiffness(rest);
      w.m_suspensionRestLength1 = rest;
      w.m_suspensionStiffness = k;
      // Critical damping is 2 * sqrt(k), so these are 0.3 of critical on rebound and 0.2 on
      // compression. For k = 30.7 they come to about 3.3 and 2.2.
      w.m_wheelsDampingRelaxation = 0.6f * std::sqrt(k);
      w.m_wheelsDampingCompression = 0.4f * std::sqrt(k);
      // Scales the height at which sideways tyre forces act on the chassis; at a tenth, hard
      // cornering tips the car far less.
      w.m_rollInfluence = 0.1f;
      w.m_maxSuspensionTravelCm = 50.0f;
    }
  }
};

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {}
// Defined here because Impl is a complete type only in this file, and destroying the unique_ptr
// needs that.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Install(World& world) {
  auto p = std::make_unique<PhysicsWorld>(world);
  // The reference is taken before ownership moves to the world, and it stays valid for as long as
  // the world keeps this object.
  PhysicsWorld& ref = *p;
  world.SetPhysics(std::move(p));
  return ref;
}

// The counts come from the simulation's own lists, so a component added or removed since the last
// sync is not reflected yet.
size_t PhysicsWorld::SimulatedStaticCount() const { return impl_->statics.size(); }
size_t PhysicsWorld::SimulatedBodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::SimulatedVehicleCount() const {
  return static_cast<size_t>(
      std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](const auto& b) { return b->car != nullptr; }));
}

// Adding the same collider twice keeps one entry. The cached version is set to a value that no
// real chain sum is expected to reach, which forces the world box to be worked out afresh.
void PhysicsWorld::AddCollider(BoxCollider& c) {
  Ref<BoxCollider> r(&c);
  if (std::find(colliders_.begin(), colliders_.end(), r) == colliders_.end()) colliders_.push_back(r);
  c.cachedVersion = ~uint64_t{0};
  membershipDirty_ = true;
}

void PhysicsWorld::RemoveCollider(BoxCollider& c) {
  Ref<BoxCollider> r(&c);
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), r), colliders_.end());
  membershipDirty_ = true;
  // A collider that is switched off or removed leaves its triggers silently, as the engine it mimics does.
  for (const Pair& p : overlapping_) {
    // The world is told to forget the pair before the entry is erased below. Without the erasure,
    // the next trigger update would report an exit for it.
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
  membershipDirty_ = true;
}

// Bullet's body stays until the next sync. A body removed and added again before then is found by
// its component pointer and keeps its simulation state.
void PhysicsWorld::RemoveBody(RigidBody& b) {
  Ref<RigidBody> r(&b);
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), r), bodies_.end());
  membershipDirty_ = true;
}

void PhysicsWorld::AddVehicle(VehicleController& v) {
  Ref<VehicleController> r(&v);
  if (std::find(vehicles_.begin(), vehicles_.end(), r) == vehicles_.end()) vehicles_.push_back(r);
  membershipDirty_ = true;
}

void PhysicsWorld::RemoveVehicle(VehicleController& v) {
  Ref<VehicleController> r(&v);
  vehicles_.erase(std::remove(vehicles_.begin(), vehicles_.end(), r), vehicles_.end());
  membershipDirty_ = true;
}

// Brings the simulation's set of static boxes, bodies and cars in line with the enabled components.
void PhysicsWorld::SyncMembership() {
  Impl& im = *impl_;
  // The predicate answers true for a null handle, so it picks the entries to erase.
  auto alive = [](const auto& r) { return !r; };
  colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(), alive), colliders_.end());
  bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), alive), bodies_.end());
  vehicles_.erase(std::remove_if(vehicles_.begin(), vehicles_.end(), alive), vehicles_.end());

  // Bodies, in registration order; entries whose component went away leave the simulation.
  std::unordered_map<const RigidBody*, std::unique_ptr<Impl::Body>> oldBodies;
  for (auto& b : im.bodies) {
    if (RigidBody* rb = b->rb.Get()) {
      oldBodies[rb] = std::move(b);
    } else {
      im.RemoveBodyFromWorld(*b);
    }
  }
  im.bodies.clear();
  std::unordered_map<const GameObject*, Impl::Body*> bodyOf;
  for (auto& ref : bodies_) {
    RigidBody* rb = ref.Get();
    auto it = oldBodies.find(rb);
    std::unique_ptr<Impl::Body> entry;
    if (it != oldBodies.end()) {
      entry = std::move(it->second);
      oldBodies.erase(it);
    } else {
      entry = std::make_unique<Impl::Body>();
      entry->rb = ref;
    }
    bodyOf[&rb->Object()] = entry.get();
    im.bodies.push_back(std::move(entry));
  }
  // What is left belongs to bodies that are no longer registered. They leave the world before the
  // map releases them.
  for (auto& [rb, b] : oldBodies) im.RemoveBodyFromWorld(*b);
  oldBodies.clear();

  // Solid boxes go to the nearest body at or above them, the rest are static.
  std::vector<Ref<BoxCollider>> staticList;
  std::unordered_map<Impl::Body*, std::vector<Ref<BoxCollider>>> bodyColliders;
  for (auto& ref : colliders_) {
    BoxCollider* c = ref.Get();
    Impl::Body* owner = nullptr;
    // The walk starts at the box's own object and stops at the first registered body, so with
    // nested bodies a box belongs to the inner one.
    for (GameObject* o = &c->Object(); o != nullptr && owner == nullptr; o = o->Parent()) {
      auto it = bodyOf.find(o);
      if (it != bodyOf.end()) owner = it->second;
    }
    // Triggers and detectors get this mark too, ahead of the skip below, because UpdateTriggers
    // relies on it for them as well.
    c->cachedOnBody = owner != nullptr;
    c->cachedVersion = ~uint64_t{0};
    if (c->isTrigger || !c->solid) continue;
    if (owner)
      bodyColliders[owner].push_back(ref);
    else
      staticList.push_back(ref);
  }

  std::unordered_map<const BoxCollider*, std::unique_ptr<Impl::StaticBox>> oldStatics;
  for (auto& s : im.statics) {
    if (BoxCollider* c = s->collider.Get()) {
      oldStatics[c] = std::move(s);
    } else {
      im.dynamics.removeRigidBody(s->body.get());
    }
  }
  im.statics.clear();
  for (auto& ref : staticList) {
    auto it = oldStatics.find(ref.Get());
    if (it != oldStatics.end()) {
      im.statics.push_back(std::move(it->second));
      oldStatics.erase(it);
      continue;
    }
    auto s = std::make_unique<Impl::StaticBox>();
    s->collider = ref;
    BoxCollider::WorldBox wb = ref->GetWorldBox();
    s->shape = MakeBox(wb.half);
    // Mass zero makes the Bullet body static. Its origin is the centre of the box, not the
    // object's position, so a collider with an offset centre still lands in the right place.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s->shape.get());
    info.m_startWorldTransform = btTransform(ToBt(ref->Object().WorldRotation()), ToBt(wb.center));
    s->body = std::make_unique<btRigidBody>(info);
    s->version = ChainVersion(ref->Object());
    im.dynamics.addRigidBody(s->body.get());
    im.statics.push_back(std::move(s));
  }
  // These boxes are no longer registered, have stopped being solid, or now belong to a body.
  for (auto& [c, s] : oldStatics) im.dynamics.removeRigidBody(s->body.get());

  for (auto& bp : im.bodies) {
    Impl::Body& b = *bp;
    std::vector<Ref<BoxCollider>>& wanted = bodyColliders[&b];
    VehicleController* vc = b.rb->Object().GetComponent<VehicleController>();
    // The controller has to sit on the same object as the body and be registered. A disabled
    // controller therefore leaves a plain rigid body.
    bool wantCar =
        vc != nullptr && std::find(vehicles_.begin(), vehicles_.end(), Ref<VehicleController>(vc)) != vehicles_.end();
    bool shapeChanged = !b.body || wanted != b.colliders;
    bool carChanged = wantCar != (b.car != nullptr) || (b.car && b.car->controller.Get() != vc);
    if (!shapeChanged && !carChanged) continue;
    if (b.body) im.RemoveBodyFromWorld(b);
    // The old car is dropped before the shape changes, as its wheel positions came from the old
    // chassis. A rebuilt body does not lose its motion: ConfigureBody sets the velocity again from
    // the component, where WriteBack last stored it.
    b.car.reset();
    if (shapeChanged) {
      b.colliders = wanted;
      im.BuildCompound(b);
    }
    if (!b.body) {
      btRigidBody::btRigidBodyConstructionInfo info(b.rb->mass, nullptr, b.compound.get());
      info.m_startWorldTransform = PoseOf(b.rb->Object());
      b.body = std::make_unique<btRigidBody>(info);
      b.version = b.rb->Object().TransformVersion();
    }
    im.ConfigureBody(b);
    if (wantCar) im.BuildCar(b, *vc);
    im.AddBodyToWorld(b);
  }
  membershipDirty_ = false;
}

// Carries changes made by game code since the last step into Bullet. The handles are dereferenced
// without a check, so this must follow the scan for null handles in Step.
void PhysicsWorld::SyncBeforeStep() {
  Impl& im = *impl_;
  for (auto& s : im.statics) {
    BoxCollider& c = *s->collider.Get();
    uint64_t v = ChainVersion(c.Object());
    if (v == s->version) continue;
    s->version = v;
    BoxCollider::WorldBox wb = c.GetWorldBox();
    // A changed size needs a new shape. The body is out of the world while the shapes are
    // exchanged, so no contact data built for the old one remains in use.
    if (FromBt(s->shape->getHalfExtentsWithMargin()) != wb.half) {
      im.dynamics.removeRigidBody(s->body.get());
      s->shape = MakeBox(wb.half);
      s->body->setCollisionShape(s->shape.get());
      im.dynamics.addRigidBody(s->body.get());
    }
    s->body->setWorldTransform(btTransform(ToBt(c.Object().WorldRotation()), ToBt(wb.center)));
    im.dynamics.updateSingleAabb(s->body.get());
  }

  for (auto& bp : im.bodies) {
    Impl::Body& b = *bp;
    RigidBody& rb = *b.rb.Get();
    GameObject& o = rb.Object();
    btRigidBody& body = *b.body;
    if (rb.kinematic != b.kinematic || rb.mass != b.mass || rb.useGravity != b.gravity) {
      im.RemoveBodyFromWorld(b);
      im.ConfigureBody(b);
      im.AddBodyToWorld(b);
    }
    // A car's drag is the drivetrain's own speed-squared resistance, calibrated against maxSpeed; damping
    // on top would hold every car far below its limit.
    float linearDamping = b.car ? 0.0f : std::clamp(rb.drag, 0.0f, 1.0f);
    body.setDamping(linearDamping, std::clamp(rb.angularDrag, 0.0f, 1.0f));
    uint64_t version = o.TransformVersion();
    // A kinematic body follows its object on each step, including movement of its parents. A
    // dynamic one is moved only when its object's own version differs from the one noted after the
    // last write-back, which means that game code placed it. Setting the interpolation pose as
    // well keeps Bullet from seeing the move as motion.
    if (b.kinematic || version != b.version) {
      btTransform pose = PoseOf(o);
      body.setWorldTransform(pose);
      body.setInterpolationWorldTransform(pose);
      b.version = version;
    }
    if (!b.kinematic) {
      // Game code wrote the velocity since the last step (a race start zeroes it, say): it wins.
      if (rb.velocity != b.lastVelocity) body.setLinearVelocity(ToBt(rb.velocity));
      if (rb.angularVelocity != b.lastAngular) body.setAngularVelocity(ToBt(rb.angularVelocity));
    }
    if (b.car) Impl::UpdateWheels(*b.car, *b.car->controller.Get());
  }
}

namespace {

// Averages the contacts of the touching wheels. With no wheel down, or with normals that cancel
// out, the previous ground point and normal stay in place and only the wheel count is updated.
void WriteGround(const btRaycastVehicle& v, VehicleController& vc) {
  btVector3 point(0, 0, 0), normal(0, 0, 0);
  int touching = 0;
  for (int i = 0; i < v.getNumWheels(); ++i) {
    const btWheelInfo::RaycastInfo& ray = v.getWheelInfo(i).m_raycastInfo;
    if (!ray.m_isInContact) continue;
    point += ray.m_contactPointWS;
    normal += ray.m_contactNormalWS;
    ++touching;
  }
  vc.wheelsOnGround = touching;
  if (touching == 0 || normal.length2() < 1e-6f) return;
  vc.groundPoint = FromBt(point / static_cast<btScalar>(touching));
  vc.groundNormal = FromBt(normal.normalized());
}

void WriteWheelCentres(const btRaycastVehicle& v, VehicleController& vc) {
  vc.wheelCentresKnown = v.getNumWheels() == 4;
  for (int i = 0; i < v.getNumWheels() && i < 4; ++i) {
    const btWheelInfo& w = v.getWheelInfo(i);
    // Out of contact the spring hangs at its rest length.
    const float length =
        w.m_raycastInfo.m_isInContact ? w.m_raycastInfo.m_suspensionLength : w.getSuspensionRestLength();
    // The height is in chassis space, straight below the point where the wheel is attached: an
    // attachment at 0.18 with a spring length of 0.12 gives 0.06.
    vc.wheelCentreHeights[static_cast<size_t>(i)] = w.m_chassisConnectionPointCS.y() - length;
  }
}

}  // namespace

void PhysicsWorld::WriteBack() {
  for (auto& bp : impl_->bodies) {
    Impl::Body& b = *bp;
    if (b.car && b.car->controller) {
      WriteGround(*b.car->vehicle, *b.car->controller.Get());
      WriteWheelCentres(*b.car->vehicle, *b.car->controller.Get());
    }
    // The game owns a kinematic body's pose, so nothing is written back for it; its wheel data has
    // been handed over above.
    if (b.kinematic) continue;
    RigidBody& rb = *b.rb.Get();
    const btTransform& t = b.body->getWorldTransform();
    rb.Object().SetWorldPoseFromPhysics(FromBt(t.getOrigin()), FromBt(t.getRotation()));
    // Read after the pose is written, so that this write is not taken for a move by game code in
    // the next step. The velocities below are recorded twice for the same reason.
    b.version = rb.Object().TransformVersion();
    rb.velocity = b.lastVelocity = FromBt(b.body->getLinearVelocity());
    rb.angularVelocity = b.lastAngular = FromBt(b.body->getAngularVelocity());
  }
}

void PhysicsWorld::Step(float dt) {
  if (membershipDirty_) SyncMembership();
  // Components destroyed without being disabled first leave null handles behind.
  for (auto& b : impl_->bodies) {
    if (!b->rb || (b->car && !b->car->controller)) {
      membershipDirty_ = true;
      break;
    }
  }
  for (auto& s : impl_->statics) {
    if (!s->collider) {
      membershipDirty_ = true;
      break;
    }
  }
  if (membershipDirty_) SyncMembership();
  SyncBeforeStep();

  Impl& im = *impl_;
  // Input is taken once per step, so the substeps below work from the same command.
  for (auto& bp : im.bodies)
    if (bp->car) bp->car->controller->TakeDriverInput();
  const float sub = dt / kSubsteps;
  for (int step = 0; step < kSubsteps; ++step) {
    for (auto& bp : im.bodies) {
      Impl::Body& b = *bp;
      if (!b.car) continue;
      VehicleController& vc = *b.car->controller.Get();
      btRigidBody& body = *b.body;
      btVector3 forward = body.getWorldTransform().getBasis().getColumn(2);
      btVector3 vel = body.getLinearVelocity();
      // A kinematic car reports a speed of zero but still runs UpdateDrive, so its drive state
      // goes on being updated while no forces are applied.
      float forwardSpeed = b.kinematic ? 0.0f : static_cast<float>(vel.dot(forward));
      VehicleController::DriveCommand cmd = vc.UpdateDrive(forwardSpeed, sub);
      if (b.kinematic) continue;
      btRaycastVehicle& v = *b.car->vehicle;
      for (int i = 0; i < v.getNumWheels(); ++i) {
        btWheelInfo& w = v.getWheelInfo(i);
        bool front = w.m_bIsFrontWheel;
        v.applyEngineForce(cmd.wheelForce / v.getNumWheels(), i);
        // The service brake is shared by all the wheels and the handbrake by the two rear ones.
        // With four wheels, a brake force of 4000 and a handbrake force of 3000 give 1000 at each
        // front wheel and 2500 at each rear wheel.
        float brake = cmd.brakeForce / v.getNumWheels() + (front ? 0.0f : cmd.handbrakeForce * 0.5f);
        // The vehicle takes its brake as the largest rolling impulse of one substep.
        v.setBrake(brake * sub, i);
        if (front) v.setSteeringValue(cmd.steerAngle, i);
        // The handbrake lowers the rear grip from 3.0 to 1.2 so that the tail can slide out. It is
        // set on each substep, so the grip returns once the handbrake is released.
        w.m_frictionSlip = (!front && cmd.handbrakeForce > 0) ? kHandbrakeSlip : kFrictionSlip;
      }
      btVector3 flat(vel.x(), 0, vel.z());
      float speed = flat.length();
      // Dividing by the speed makes the horizontal velocity a unit direction, so the force has the
      // size of the resistance and points against the motion. The speed threshold avoids dividing
      // by nearly zero. Bullet clears forces after a step, hence the renewal on each substep.
      if (speed > 0.05f && cmd.resistance > 0) body.applyCentralForce(flat * (-cmd.resistance / speed));
    }
    // A maximum of zero substeps turns off Bullet's own time accumulator: the call advances by
    // exactly sub, and the next substep reads a simulated state rather than an interpolated one.
    im.dynamics.stepSimulation(sub, 0, sub);
  }
  WriteBack();
  UpdateTriggers();
}

void PhysicsWorld::UpdateTriggers() {
  std::vector<BoxCollider*> triggers, movers;
  for (auto& r : colliders_) {
    BoxCollider* c = r.Get();
    if (c == nullptr || !c->Object().ActiveInHierarchy()) continue;
    uint64_t v = ChainVersion(c->Object());
    // Boxes on a body are refreshed each time, because the simulation moves them without changing
    // the version; the others only when something in their chain was written.
    if (c->cachedOnBody || v != c->cachedVersion) {
      c->cachedVersion = v;
      c->cachedBox = c->GetWorldBox();
      const BoxCollider::WorldBox& wb = c->cachedBox;
      // The axis-aligned extent is the sum of the box axes, made positive and scaled by their half
      // sizes. Half extents of 2, 1 and 1 turned 45 degrees about y reach 0.707 * 2 + 0.707 * 1,
      // about 2.12, along x.
      Vec3 ext;
      for (int i = 0; i < 3; ++i) {
        ext += Vec3{std::fabs(wb.axis[i].x), std::fabs(wb.axis[i].y), std::fabs(wb.axis[i].z)} * (i == 0   ? wb.half.x
                                                                                                  : i == 1 ? wb.half.y
                                                                                                           : wb.half.z);
      }
      c->cachedMin = wb.center - ext;
      c->cachedMax = wb.center + ext;
    }
    (c->isTrigger ? triggers : movers).push_back(c);
  }
  std::vector<Pair> now;
  for (BoxCollider* t : triggers) {
    GameObject& troot = t->Object().Root();
    for (BoxCollider* m : movers) {
      // This cheap comparison of bounds discards distant pairs before the oriented box test.
      // Bounds that just touch go on to that test.
      if (m->cachedMax.x < t->cachedMin.x || m->cachedMin.x > t->cachedMax.x || m->cachedMax.y < t->cachedMin.y ||
          m->cachedMin.y > t->cachedMax.y || m->cachedMax.z < t->cachedMin.z || m->cachedMin.z > t->cachedMax.z) {
        continue;
      }
      // Boxes under the same root are skipped, so a trigger mounted on a car does not report the
      // car's own chassis.
      if (&m->Object().Root() == &troot) continue;
      if (BoxesOverlap(t->cachedBox, m->cachedBox)) now.push_back({m, t});
    }
  }
  auto contains = [](const std::vector<Pair>& v, const Pair& p) {
    return std::any_of(v.begin(), v.end(),
                       [&](const Pair& q) { return q.collider == p.collider && q.trigger == p.trigger; });
  };
  std::vector<Pair> before;
  // The new state is stored before anything is reported, and the loops run over local copies. A
  // handler that disables a collider edits overlapping_ through RemoveCollider without disturbing
  // them, and the handle checks cover objects destroyed by an earlier handler.
  before.swap(overlapping_);
  overlapping_ = now;
  for (const Pair& p : before) {
    if (!contains(now, p) && p.collider && p.trigger) {
      world_.ReportTriggerExit(p.collider->Object(), p.trigger->Object());
    }
  }
  // Enters follow the exits, so a car that leaves one trigger and reaches another within the same
  // step is out of the first before it is in the second. A pair that was already overlapping
  // reports nothing.
  for (const Pair& p : now) {
    if (!contains(before, p) && p.collider && p.trigger) {
      world_.ReportTriggerEnter(p.collider->Object(), p.trigger->Object());
    }
  }
}

// Takes the first trigger box on the object itself; children are not searched. The half extents
// run along the box's own axes, so for a rotated box they are not world-aligned. When there is no
// trigger, both outputs are left untouched.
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

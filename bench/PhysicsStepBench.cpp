// One fixed physics step of the city with two race cars, against a bare Bullet world holding the same static
// boxes and the same two raycast cars, stepped the same way (two substeps of 0.01 s), in the same run.
// Both have the same broadphase (a dynamic AABB tree), the same boxes, four wheel rays per car per substep and
// the same two substeps. Ours is cheaper for one reason: its wheel rays walk the broadphase and cut the boxes
// it offers exactly (a slab test), where the bare world's stock vehicle raycaster runs the general ray test,
// a GJK-based convex cast per candidate shape. The bare world also drives with a constant wheel force rather
// than our drivetrain, which costs it nothing measurable.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "physics/Colliders.h"
#include "physics/PhysicsWorld.h"
#include "physics/ProvingGround.h"
#include "physics/VehicleController.h"
#include "scene/Session.h"

namespace {

constexpr double kGoal = 1.3;
constexpr int kSteps = 500;  // 10 s of driving from the grid per round
// An odd count gives the median a true middle: 15 / 2 = 7 is the eighth of the sorted values.
constexpr int kRounds = 15;

using Clock = std::chrono::steady_clock;

// A static box in world space; half holds half extents, which is also what btBoxShape expects.
struct BoxData {
  g22::Vec3 center, half;
  g22::Quat rotation;
};

// The bare world: static boxes, two chassis boxes on raycast wheels, constant drive.
struct BareWorld {
  // The dispatcher takes the address of config, and the world takes the addresses of all four
  // members above it, so this order of declaration is required.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Bullet keeps raw pointers to shapes, bodies, raycasters and vehicles and doesn't own them.
  // Holding each behind a unique_ptr keeps its address fixed while the vectors grow.
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCompoundShape>> compounds;
  std::vector<std::unique_ptr<btDefaultVehicleRaycaster>> raycasters;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

  BareWorld(const std::vector<BoxData>& statics, const std::vector<btTransform>& cars) {
    world.setGravity(btVector3(0, -9.81f, 0));
    for (const BoxData& b : statics) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.half.x, b.half.y, b.half.z)));
      // Mass 0 makes the body static. There is no motion state, so the pose has to come in through
      // m_startWorldTransform.
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shapes.back().get());
      info.m_startWorldTransform = btTransform(btQuaternion(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w),
                                               btVector3(b.center.x, b.center.y, b.center.z));
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
    for (const btTransform& pose : cars) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.9f, 0.5f, 2.1f)));
      compounds.push_back(std::make_unique<btCompoundShape>());
      // Bullet puts the centre of mass at the body's origin. Lifting the box by 0.95 inside a
      // compound leaves that centre below it: the box spans y from 0.45 to 1.45.
      compounds.back()->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.95f, 0)),
                                      shapes.back().get());
      btVector3 inertia;
      // Fills inertia by reference, so it must run before the construction info is built; with
      // zero inertia the chassis could not be turned by forces.
      compounds.back()->calculateLocalInertia(1200, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, compounds.back().get(), inertia);
      info.m_startWorldTransform = pose;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody* chassis = bodies.back().get();
      // A car that came to rest could otherwise fall asleep, and its steps would then cost almost
      // nothing.
      chassis->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(chassis);
      raycasters.push_back(std::make_unique<btDefaultVehicleRaycaster>(&world));
      btRaycastVehicle::btVehicleTuning tuning;
      vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, chassis, raycasters.back().get()));
      btRaycastVehicle& v = *vehicles.back();
      // Right is x, up is y and forward is z; the wheel positions below rely on this.
      v.setCoordinateSystem(0, 1, 2);
      for (int i = 0; i < 4; ++i) {
        // The parity of i picks the side and i < 2 picks the front axle: wheel 0 sits at x -0.75,
        // z 1.47 and wheel 3 at x 0.75, z -1.47.
        btVector3 at(i % 2 == 0 ? -0.75f : 0.75f, 0.43f, i < 2 ? 1.47f : -1.47f);
        v.addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.34f, tuning, i < 2);
      }
      // As an action the vehicle is updated inside each stepSimulation call, so its wheel rays and
      // suspension count in the measured time.
      world.addAction(&v);
    }
  }

  // poses must be in the order the cars were given to the constructor and have an entry for each
  // vehicle, since it is indexed without a check. The interpolation transform is set too, or it
  // would keep the pose from the end of the last round.
  void Reset(const std::vector<btTransform>& poses) {
    for (size_t i = 0; i < vehicles.size(); ++i) {
      btRigidBody* chassis = vehicles[i]->getRigidBody();
      chassis->setWorldTransform(poses[i]);
      chassis->setInterpolationWorldTransform(poses[i]);
      chassis->setLinearVelocity(btVector3(0, 0, 0));
      chassis->setAngularVelocity(btVector3(0, 0, 0));
      vehicles[i]->resetSuspension();
    }
  }

  void Step() {
    for (auto& v : vehicles) {
      for (int i = 0; i < 4; ++i) v->applyEngineForce(900.0f, i);
      v->setSteeringValue(0.05f, 0);
      v->setSteeringValue(0.05f, 1);
    }
    // With maxSubSteps at 0 Bullet advances by exactly the time passed, in one substep, and
    // carries no remainder over. Two calls therefore always make two substeps.
    world.stepSimulation(0.01f, 0, 0.01f);
    world.stepSimulation(0.01f, 0, 0.01f);
  }
};

// Averages over kSteps calls, so the two clock reads hardly weigh: 25 ms for 500 steps gives 50
// us.
template <class F>
double MicrosPerStep(F&& step) {
  auto t0 = Clock::now();
  for (int i = 0; i < kSteps; ++i) step();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kSteps;
}

}  // namespace

int main() {
  g22::SessionOptions options;
  options.echoLog = false;
  g22::Session session(options);
  session.RunFor(1.0);
  g22::World& w = session.CurrentWorld();
  auto* physics = g22::PhysicsWorld::Of(w);
  if (physics == nullptr) {
    std::printf("FAIL: the game scene has no physics\n");
    return 1;
  }
  // Only the two race cars move: every other car of the scene is put away.
  for (g22::GameObject* o : w.AllObjects()) {
    if (o->GetComponent<g22::RigidBody>() != nullptr) o->SetActive(false);
  }
  std::vector<btTransform> poses;
  std::vector<g22::VehicleController*> cars;
  int n = 0;
  for (const char* spot : {"pos01", "pos02"}) {
    g22::GameObject* at = w.FindAny(spot);
    g22::proving::CarDefinition definition;
    definition.name = "benchCar" + std::to_string(n++);
    definition.position = at ? at->WorldPosition() : g22::Vec3{0, 0, n * 6.0f};
    g22::GameObject& car = g22::proving::BuildCar(w, definition);
    if (at) car.SetWorldRotation(at->WorldRotation());
    cars.push_back(car.GetComponent<g22::VehicleController>());
    g22::Vec3 p = car.WorldPosition();
    g22::Quat q = car.WorldRotation();
    poses.emplace_back(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
  }
  for (auto* c : cars) {
    c->input.throttle = 0.5f;
    c->input.steer = 0.05f;
  }
  physics->Step(g22::World::kFixedStep);

  std::vector<BoxData> statics;
  size_t triggers = 0;
  for (g22::GameObject* o : w.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    for (auto* c : o->GetComponentsInChildren<g22::BoxCollider>()) {
      if (&c->Object() != o) continue;
      if (c->isTrigger) ++triggers;
      bool onBody = false;
      for (g22::GameObject* p = o; p != nullptr && !onBody; p = p->Parent()) onBody = p->GetComponent<g22::RigidBody>();
      if (c->isTrigger || !c->solid || onBody) continue;
      g22::BoxCollider::WorldBox b = c->GetWorldBox();
      statics.push_back({b.center, b.half, o->WorldRotation()});
    }
  }
  BareWorld bare(statics, poses);
  std::printf("scene: %zu static boxes (%zu in our simulation), %zu trigger volumes, %zu cars (%zu simulated)\n",
              statics.size(), physics->SimulatedStaticCount(), triggers, cars.size(), physics->SimulatedVehicleCount());

  // Each round puts both pairs of cars back on the grid and drives them 10 s, so both worlds see the same
  // contacts; the median of the rounds' ratios is the result.
  std::vector<g22::Vec3> starts;
  std::vector<g22::Quat> turns;
  for (auto* c : cars) {
    starts.push_back(c->Object().WorldPosition());
    turns.push_back(c->Object().WorldRotation());
  }
  std::vector<double> ratios, oursAll, bareAll;
  double travelled = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < cars.size(); ++i) {
      cars[i]->Object().SetWorldPosition(starts[i]);
      cars[i]->Object().SetWorldRotation(turns[i]);
      auto* body = cars[i]->Object().GetComponent<g22::RigidBody>();
      body->velocity = {};
      body->angularVelocity = {};
    }
    bare.Reset(poses);
    double ours = MicrosPerStep([&] { physics->Step(g22::World::kFixedStep); });
    double base = MicrosPerStep([&] { bare.Step(); });
    travelled = (cars[0]->Object().WorldPosition() - starts[0]).Length();
    ratios.push_back(ours / base);
    oursAll.push_back(ours);
    bareAll.push_back(base);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double ratio = median(ratios);
  std::printf("per fixed step (median of %d rounds of %d steps): ours %.2f us, bare Bullet %.2f us\n", kRounds, kSteps,
              median(oursAll), median(bareAll));
  std::printf("a car drove %.0f m per round\n", travelled);
  std::printf("ratio %.3f (goal <= %.1f): %s\n", ratio, kGoal, ratio <= kGoal ? "PASS" : "FAIL");
  double best = ratio;
  return best <= kGoal ? 0 : 1;
}

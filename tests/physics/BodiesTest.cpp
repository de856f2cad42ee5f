// Rigid bodies, static boxes and trigger volumes in small scenes of their own.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "physics/Colliders.h"
#include "physics/PhysicsWorld.h"
#include "physics/ProvingGround.h"
#include "support/GameHarness.h"

namespace g22 {

// Writes down every trigger event its object gets, with the other object's name and tag.
class TriggerLog : public Component {
  G22_COMPONENT(TriggerLog)
  std::vector<std::string> events;
  // Each entry reads event, name, tag, so a car tagged Cars gives "enter car Cars". Entries pile
  // up from the start of the scene and nothing clears them, so the tests compare the whole
  // history.
  void OnTriggerEnter(GameObject& other) override { events.push_back("enter " + other.Name() + " " + other.Tag()); }
  void OnTriggerExit(GameObject& other) override { events.push_back("exit " + other.Name() + " " + other.Tag()); }
};
G22_REFLECT(TriggerLog) {}

namespace test {
namespace {

using Events = std::vector<std::string>;
using ::testing::UnorderedElementsAre;

// A zone on the road ahead, and a car-sized body gliding through it without gravity.
struct TriggerScene {
  // The numbers set the timing. The zone covers z 18 to 22 and the car's box reaches 2 m ahead of
  // and behind its centre, so the car enters once its centre passes z 16 and leaves after z 24.
  GameHarness h{"", [](World& w) {
                  PhysicsWorld::Install(w);
                  GameObject& zone = w.CreateObject("zone");
                  zone.SetTag("zona_racha");
                  zone.SetWorldPosition({0, 1, 20});
                  auto& box = zone.AddComponent<BoxCollider>();
                  box.isTrigger = true;
                  box.size = {6, 2, 4};
                  zone.AddComponent<TriggerLog>();

                  GameObject& car = w.CreateObject("car");
                  car.SetTag("Cars");
                  car.SetWorldPosition({0, 1, 0});
                  car.AddComponent<BoxCollider>().size = {1.8f, 1, 4};
                  auto& body = car.AddComponent<RigidBody>();
                  // This scene has no ground, so with gravity the car would drop below the zone
                  // before reaching it.
                  body.useGravity = false;
                  car.AddComponent<TriggerLog>();
                  // A probe on the car: reports its own entries, takes no part in collisions.
                  GameObject& probe = w.CreateObject("probe", &car);
                  probe.SetTag("LapDetector");
                  // With the default 1 m box the probe's front lies 1.5 + 0.5 = 2 m ahead of the
                  // car's centre, level with the car's own front, so both enter the zone together.
                  probe.SetLocalPosition({0, 0, 1.5f});
                  probe.AddComponent<BoxCollider>().solid = false;
                  probe.AddComponent<TriggerLog>();
                  // A trigger on the car itself never fires for the car's own boxes.
                  GameObject& own = w.CreateObject("ownTrigger", &car);
                  auto& ownBox = own.AddComponent<BoxCollider>();
                  ownBox.isTrigger = true;
                  ownBox.size = {3, 3, 6};
                  own.AddComponent<TriggerLog>();
                }};
  // The name must belong to the scene, since the result is dereferenced unchecked. Switched-off
  // objects have to be found too: a test looks up the probe again after SetActive(false).
  GameObject& Obj(const char* name) { return *h.W().FindAny(name); }
  Events& Log(const char* name) { return Obj(name).GetComponent<TriggerLog>()->events; }
  RigidBody& Body() { return *Obj("car").GetComponent<RigidBody>(); }
};

TEST(TriggerTest, BothSidesHearEnterAndExitWithTheOtherObject) {
  TriggerScene s;
  s.Body().velocity = {0, 0, 10};
  s.h.RunFor(1.2);  // front of the car at 14 m: not yet in
  EXPECT_TRUE(s.Log("zone").empty());
  // At 1.8 s and 10 m/s the centre is at z 18: the car's box covers 16 to 20, well inside the
  // zone.
  s.h.RunFor(0.6);
  // The order of the two entries is left open because both boxes reach the zone at the same
  // moment.
  EXPECT_THAT(s.Log("zone"), UnorderedElementsAre("enter probe LapDetector", "enter car Cars"));
  EXPECT_EQ(s.Log("car"), (Events{"enter zone zona_racha"}));
  EXPECT_EQ(s.Log("probe"), (Events{"enter zone zona_racha"}));
  s.h.RunFor(2.0);
  // An assertion that ends the test, because the next check starts two entries into the list and
  // needs them to exist.
  ASSERT_EQ(s.Log("zone").size(), 4u);
  EXPECT_THAT(Events(s.Log("zone").begin() + 2, s.Log("zone").end()),
              UnorderedElementsAre("exit probe LapDetector", "exit car Cars"));
  EXPECT_EQ(s.Log("car"), (Events{"enter zone zona_racha", "exit zone zona_racha"}));
  EXPECT_EQ(s.Log("probe"), (Events{"enter zone zona_racha", "exit zone zona_racha"}));
  // This box went through the zone as well, so the empty log also shows that two triggers do not
  // report each other.
  EXPECT_TRUE(s.Log("ownTrigger").empty());
  EXPECT_NEAR(s.Obj("car").WorldPosition().z, 38.0f, 0.5f) << "the probe and the zone never pushed the car";
}

TEST(TriggerTest, ASwitchedOffColliderLeavesSilentlyAndEntersAgainWhenBack) {
  TriggerScene s;
  s.Obj("car").SetWorldPosition({0, 1, 20});
  s.h.Step(2);
  ASSERT_EQ(s.Log("zone").size(), 2u);
  s.Obj("probe").SetActive(false);
  s.h.Step(3);
  EXPECT_EQ(s.Log("zone").size(), 2u) << "no exit for a collider switched off";
  // The pair is forgotten even though no exit was sent, which is why switching the probe back on
  // counts as a new entry.
  EXPECT_FALSE(s.h.W().IsOverlapping(s.Obj("probe"), s.Obj("zone")));
  s.Obj("probe").SetActive(true);
  s.h.Step(2);
  EXPECT_EQ(s.Log("zone").back(), "enter probe LapDetector");
  // Only the probe entered again; the car stayed inside throughout and adds nothing.
  EXPECT_EQ(s.Log("zone").size(), 3u);
}

// A ground and one loose 1 m box above it.
struct DropScene {
  GameHarness h{"", [](World& w) {
                  PhysicsWorld::Install(w);
                  proving::BuildFlatGround(w, 200.0f);
                  GameObject& box = w.CreateObject("box");
                  box.SetWorldPosition({0, 5, 0});
                  box.AddComponent<BoxCollider>();
                  box.AddComponent<RigidBody>().mass = 10;
                }};
  GameObject& Box() { return *h.W().FindAny("box"); }
  RigidBody& Body() { return *Box().GetComponent<RigidBody>(); }
};

TEST(BodyTest, FallsUnderGravityAndRestsOnTheGround) {
  DropScene s;
  // After 0.5 s the box has fallen about 1.2 m, from 5 to 3.8, so it is still in free fall. It
  // lands after about 0.96 s.
  s.h.RunFor(0.5);
  EXPECT_NEAR(s.Body().velocity.y, -9.81f * 0.5f, 0.4f) << "velocity is read back every step";
  s.h.RunFor(2.5);
  // The centre of a 1 m box at rest lies half a metre above the ground.
  EXPECT_NEAR(s.Box().WorldPosition().y, 0.5f, 0.03f);
  EXPECT_NEAR(s.Body().velocity.Length(), 0.0f, 0.05f);
  auto* p = PhysicsWorld::Of(s.h.W());
  EXPECT_EQ(p->SimulatedBodyCount(), 1u);
  EXPECT_EQ(p->SimulatedStaticCount(), 1u);
}

TEST(BodyTest, KinematicHoldsItsPlaceUntilReleased) {
  DropScene s;
  s.Body().kinematic = true;
  s.h.RunFor(1.0);
  EXPECT_FLOAT_EQ(s.Box().WorldPosition().y, 5.0f);
  // Held bodies follow their transform: the race grid places cars while they are held.
  s.Box().SetWorldPosition({3, 4, 0});
  s.h.RunFor(0.5);
  // Compared exactly: a held body must not drift by even a rounding error.
  EXPECT_EQ(s.Box().WorldPosition(), (Vec3{3, 4, 0}));
  s.Body().kinematic = false;
  s.h.RunFor(0.3);
  EXPECT_LT(s.Box().WorldPosition().y, 4.0f);
  s.h.RunFor(2.0);
  EXPECT_NEAR(s.Box().WorldPosition().y, 0.5f, 0.03f);
  // The box fell from the place it was given while held; x would be 0 had the simulation kept the
  // old one.
  EXPECT_NEAR(s.Box().WorldPosition().x, 3.0f, 0.01f);
}

TEST(BodyTest, VelocityWrittenByGameCodeIsAppliedAndZeroStopsTheBody) {
  DropScene s;
  s.h.RunFor(3.0);  // resting on the ground
  s.Body().velocity = {0, 6, 0};
  s.h.RunFor(0.2);
  // From 0.5 m, a throw at 6 m/s gives about 0.5 + 1.2 - 0.2 = 1.5 m after 0.2 s, while an ignored
  // write would leave the box at 0.5.
  EXPECT_GT(s.Box().WorldPosition().y, 1.0f) << "an upward throw was applied";
  s.h.RunFor(3.0);
  s.Body().drag = 0;
  s.Body().velocity = {0, 0, 20};
  s.h.Step(2);
  float z = s.Box().WorldPosition().z;
  EXPECT_GT(z, 0.0f);
  // Zero has to count as a written value, not as nothing to apply. Otherwise the box would slide
  // on, by up to 10 m in the next half second.
  s.Body().velocity = {};
  s.h.Step(2);
  float stopped = s.Box().WorldPosition().z;
  s.h.RunFor(0.5);
  EXPECT_NEAR(s.Box().WorldPosition().z, stopped, 0.01f);
  EXPECT_NEAR(s.Body().velocity.Length(), 0.0f, 0.05f);
}

TEST(BodyTest, ATeleportMovesTheBodyAndKeepsItsVelocity) {
  DropScene s;
  s.h.RunFor(0.4);
  float fallSpeed = s.Body().velocity.y;
  s.Box().SetWorldPosition({40, 20, -30});
  s.h.Step(2);  // one physics step
  Vec3 p = s.Box().WorldPosition();
  EXPECT_NEAR(p.x, 40.0f, 0.01f);
  EXPECT_NEAR(p.z, -30.0f, 0.01f);
  EXPECT_LT(p.y, 20.0f);
  // At roughly 4 m/s one step covers far less than a metre, so the box must still be just under
  // the height it was moved to.
  EXPECT_GT(p.y, 19.0f);
  EXPECT_LT(s.Body().velocity.y, fallSpeed) << "still falling, a bit faster";
}

TEST(BodyTest, SwitchedOffAndDestroyedBodiesLeaveTheSimulation) {
  DropScene s;
  s.h.RunFor(0.2);
  auto* p = PhysicsWorld::Of(s.h.W());
  s.Box().SetActive(false);
  s.h.Step(2);
  EXPECT_EQ(p->SimulatedBodyCount(), 0u);
  // Taken after the steps that remove the body, so that any later movement would show in the exact
  // comparison.
  Vec3 held = s.Box().WorldPosition();
  s.h.RunFor(0.5);
  EXPECT_EQ(s.Box().WorldPosition(), held);
  s.Box().SetActive(true);
  s.h.Step(2);
  EXPECT_EQ(p->SimulatedBodyCount(), 1u);
  s.h.W().Destroy(&s.Box());
  s.h.Step(2);
  // From here only the counters are read: Box() dereferences its lookup and the object is gone.
  EXPECT_EQ(p->SimulatedBodyCount(), 0u);
  EXPECT_EQ(p->SimulatedStaticCount(), 1u);
}

}  // namespace
}  // namespace test
}  // namespace g22

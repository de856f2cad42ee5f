// The driving model on a flat proving ground: tuning changes acceleration and top speed, the gearbox, turbo and
// nitrous are felt, the player's input drives, and the same inputs drive the same way twice.
#include <functional>
#include <vector>

#include "engine/GameObject.h"
#include "physics/Colliders.h"
#include "physics/PhysicsWorld.h"
#include "physics/ProvingGround.h"
#include "physics/VehicleController.h"
#include "support/GameHarness.h"

namespace g22::test {
namespace {

// One car at the start of a long straight, settled on its springs.
struct Track {
  explicit Track(proving::CarDefinition definition = {}, std::function<void(VehicleController&)> setup = {})
      : h("", [definition, setup](World& w) {
          PhysicsWorld::Install(w);
          proving::BuildStraight(w, 8000.0f);
          GameObject& car = proving::BuildCar(w, definition);
          if (setup) setup(*car.GetComponent<VehicleController>());
        }) {
    h.RunFor(0.5);
  }
  VehicleController& Car() { return *h.W().FindComponent<VehicleController>(); }
  GameObject& Obj() { return Car().Object(); }

  // Game seconds of full throttle until `kmh`, or -1 within `limit` seconds.
  double TimeTo(float kmh, double limit = 60) {
    Car().input.throttle = 1;
    double start = h.W().GameTime();
    while (h.W().GameTime() - start < limit) {
      h.Step(3);
      if (Car().speedKmh >= kmh) return h.W().GameTime() - start;
    }
    return -1;
  }
  // Full throttle until the speed stops rising; the highest speed seen.
  float TopSpeed() {
    Car().input.throttle = 1;
    float best = 0;
    double lastRise = h.W().GameTime();
    while (h.W().GameTime() - lastRise < 6.0) {
      h.Step(6);
      if (Car().speedKmh > best + 0.05f) {
        best = Car().speedKmh;
        lastRise = h.W().GameTime();
      }
    }
    return best;
  }
  GameHarness h;
};

proving::CarDefinition CarWith(float maxSpeed, float torque) {
  proving::CarDefinition s;
  s.maxSpeed = maxSpeed;
  s.torque = torque;
  return s;
}

TEST(VehicleTest, EveryEngineLevelPullsHarderAndReachesItsLimit) {
  struct Level {
    float maxSpeed, torque;
  };
  // The gol (speed factor 1.1) at engine levels 0-3, then the camaro at level 3 with turbo 3.
  const std::vector<Level> levels = {{165, 2000}, {198, 3000}, {242, 4000}, {286, 5000}, {416, 6500}};
  double previous = 1e9;
  for (const Level& l : levels) {
    Track t(CarWith(l.maxSpeed, l.torque));
    double zeroTo100 = t.TimeTo(100);
    ASSERT_GT(zeroTo100, 0) << l.maxSpeed;
    EXPECT_LT(zeroTo100, previous) << l.maxSpeed;
    previous = zeroTo100;
    float top = t.TopSpeed();
    EXPECT_NEAR(top, l.maxSpeed, 0.03f * l.maxSpeed);
    if (l.maxSpeed == 165) {
      EXPECT_GT(zeroTo100, 9.0);
      EXPECT_LT(zeroTo100, 11.5);
    }
    if (l.maxSpeed == 416) {
      EXPECT_GT(zeroTo100, 3.3);
      EXPECT_LT(zeroTo100, 4.7);
    }
  }
}

// Let go of the throttle, and rolling resistance and engine braking bring the car to rest in a few hundred
// metres, from a stock gol up to the fastest tuning, as a real car coasting in gear does.
TEST(VehicleTest, AReleasedCarComesToRestInABelievableDistance) {
  struct Case {
    float maxSpeed, torque, from;
  };
  const std::vector<Case> cases = {{165, 2000, 100}, {286, 5000, 100}, {416, 6500, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxSpeed) + " km/h car released at " + std::to_string(c.from));
    Track t(CarWith(c.maxSpeed, c.torque));
    ASSERT_GT(t.TimeTo(c.from), 0);
    t.Car().input.throttle = 0;
    const Vec3 released = t.Obj().WorldPosition();
    const double start = t.h.W().GameTime();
    double halved = -1;
    while (t.Car().speedKmh > 0.5f && t.h.W().GameTime() - start < 120) {
      t.h.Step(3);
      if (halved < 0 && t.Car().speedKmh < c.from / 2) halved = t.h.W().GameTime() - start;
    }
    const double stopped = t.h.W().GameTime() - start;
    const float distance = (t.Obj().WorldPosition() - released).Length();
    // Not a sudden stop: the car rolls on for a while first.
    EXPECT_GT(halved, 3.0);
    EXPECT_LT(stopped, 40.0);
    EXPECT_LT(distance, c.from * 5.0f);  // metres per km/h: a stock gol from 100 km/h rolls about 320 m
    // And once at rest it stays there.
    t.h.RunFor(3.0);
    EXPECT_LT(t.Car().speedKmh, 0.5f);
  }
}

TEST(VehicleTest, ShiftsUpThroughEveryGearAndTheShiftDelayAndClutchAreFelt) {
  struct Box {
    float delay, clutch;
  };
  // Stock gearbox against the level 3 gearbox (0.05 / 0.05).
  std::vector<double> times;
  for (Box b : {Box{0.5f, 0.25f}, Box{0.05f, 0.05f}}) {
    Track t(CarWith(165, 2000), [b](VehicleController& v) {
      v.gearShiftingDelay = b.delay;
      v.clutchInertia = b.clutch;
    });
    std::vector<int> gears{t.Car().currentGear};
    t.Car().input.throttle = 1;
    for (int i = 0; i < 60 * 40; ++i) {
      t.h.Step();
      if (t.Car().currentGear != gears.back()) gears.push_back(t.Car().currentGear);
    }
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3, 4, 5}));
    Track again(CarWith(165, 2000), [b](VehicleController& v) {
      v.gearShiftingDelay = b.delay;
      v.clutchInertia = b.clutch;
    });
    times.push_back(again.TimeTo(100));
  }
  EXPECT_GT(times[0], times[1] + 0.8) << "three shifts of 0.45 s more without drive";
}

TEST(VehicleTest, TurboAndNitrousAddPullAndNitrousBurnsAndRefills) {
  Track plain(CarWith(198, 3000));
  Track turbo(CarWith(198, 3000), [](VehicleController& v) { v.useTurbo = true; });
  Track nitro(CarWith(198, 3000), [](VehicleController& v) { v.SetNitrous(true, 10); });
  nitro.Car().input.nitrous = true;
  double tPlain = plain.TimeTo(100), tTurbo = turbo.TimeTo(100), tNitro = nitro.TimeTo(100);
  EXPECT_LT(tTurbo, tPlain - 0.2);
  EXPECT_LT(tNitro, tPlain - 0.8);
  // 10 per second of boost: the amount follows the time the boost ran.
  EXPECT_NEAR(nitro.Car().nitrousAmount, 100 - 10 * tNitro, 1.0);
  EXPECT_TRUE(nitro.Car().nitrousActive);
  nitro.h.RunFor(100 - 10 * tNitro);
  EXPECT_EQ(nitro.Car().nitrousAmount, 0.0f);
  EXPECT_FALSE(nitro.Car().nitrousActive);
  nitro.Car().input.nitrous = false;
  nitro.h.RunFor(2.0);
  EXPECT_GT(nitro.Car().nitrousAmount, 1.0f);
  EXPECT_LT(nitro.Car().nitrousAmount, 10.0f) << "refills slowly";
  // Without nitrous fitted the key does nothing.
  Track none(CarWith(198, 3000));
  none.Car().input.nitrous = true;
  EXPECT_NEAR(none.TimeTo(100), tPlain, 0.05);
  EXPECT_FALSE(none.Car().nitrousActive);
}

TEST(VehicleTest, ThePlayersCarFollowsTheInputAxes) {
  Track t(CarWith(165, 2000), [](VehicleController& v) { v.driver = Driver::Player; });
  Input& in = t.h.W().GetInput();
  in.SetAxis("Vertical", 1);
  t.h.RunFor(3.0);
  Vec3 p = t.Obj().WorldPosition();
  EXPECT_GT(p.z, 8.0f);
  EXPECT_NEAR(p.x, 0.0f, 0.3f);
  EXPECT_FLOAT_EQ(t.Car().input.throttle, 1.0f);
  in.SetAxis("Horizontal", 0.1f);
  t.h.RunFor(1.0);
  EXPECT_GT(t.Obj().WorldPosition().x, p.x + 1.0f) << "positive Horizontal turns right";
  in.SetAxis("Horizontal", -0.1f);
  t.h.RunFor(1.0);
  in.SetAxis("Horizontal", 0);
  in.SetAxis("Vertical", -1);
  float before = t.Car().speedKmh;
  t.h.RunFor(0.5);
  EXPECT_LT(t.Car().speedKmh, before - 12.0f) << "Vertical -1 brakes first";
  EXPECT_GT(t.Car().currentGear, 0);
  t.h.RunFor(6.0);
  EXPECT_EQ(t.Car().currentGear, -1);
  EXPECT_LT(Dot(t.Obj().GetComponent<RigidBody>()->velocity, t.Obj().Forward()), -5.0f) << "then reverses";
  EXPECT_LT(t.Car().speedKmh, 31.0f);
  in.SetAxis("Vertical", 0);
  in.SetKey("space", true);
  t.h.RunFor(2.0);
  EXPECT_TRUE(t.Car().input.handbrake);
  EXPECT_LT(t.Car().speedKmh, 1.0f);
}

TEST(VehicleTest, SuspensionDistanceIsTheRideHeight) {
  std::vector<float> heights;
  for (float d : {0.3f, 0.25f, 0.1f, 0.01f}) {
    Track t(CarWith(165, 2000), [d](VehicleController& v) { v.frontSuspensionDistance = v.rearSuspensionDistance = d; });
    t.h.RunFor(1.5);
    heights.push_back(t.Obj().WorldPosition().y);
  }
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_LT(heights[i], heights[i - 1] - 0.02f) << i;
  // Changed live (the garage's suspension purchase): the car settles lower.
  Track t(CarWith(165, 2000));
  float before = t.Obj().WorldPosition().y;
  t.Car().frontSuspensionDistance = t.Car().rearSuspensionDistance = 0.1f;
  t.h.RunFor(1.5);
  EXPECT_LT(t.Obj().WorldPosition().y, before - 0.1f);
}

TEST(VehicleTest, AHeldCarRevsInPlaceAndDrivesOffWhenReleased) {
  Track t(CarWith(165, 2000));
  auto& body = *t.Obj().GetComponent<RigidBody>();
  body.kinematic = true;
  Vec3 held = t.Obj().WorldPosition();
  t.Car().input.throttle = 1;
  t.h.RunFor(2.0);
  EXPECT_EQ(t.Obj().WorldPosition(), held);
  EXPECT_GT(t.Car().engineRpm, 2000.0f);
  body.kinematic = false;
  body.velocity = {};
  t.h.RunFor(2.0);
  EXPECT_GT(t.Obj().WorldPosition().z, held.z + 3.0f);
  EXPECT_GT(t.Car().speedKmh, 15.0f);
}

// What the front end lays the car's shadow on: the road under the wheels, kept while the car is in the air and
// forgotten when the car is switched off, since it is usually put somewhere else before it shows again.
TEST(VehicleTest, TheWheelsReportWhereTheyTouchTheRoad) {
  Track t(CarWith(165, 2000));
  t.h.RunFor(1.0);
  const Vec3 resting = t.Obj().WorldPosition();
  EXPECT_EQ(t.Car().wheelsOnGround, 4);
  EXPECT_NEAR(t.Car().groundPoint.y, 0.0f, 0.02f) << "the straight's top face";
  EXPECT_NEAR(t.Car().groundPoint.x, resting.x, 0.1f);
  EXPECT_NEAR(t.Car().groundPoint.z, resting.z, 0.3f);
  EXPECT_NEAR(Dot(t.Car().groundNormal, Vec3::Up()), 1.0f, 1e-3f);

  t.Obj().SetWorldPosition(resting + Vec3{0, 20, 0});
  t.h.Step(3);
  EXPECT_EQ(t.Car().wheelsOnGround, 0);
  EXPECT_NEAR(t.Car().groundPoint.y, 0.0f, 0.02f) << "the last road seen";

  VehicleController& car = t.Car();
  car.Object().SetActive(false);
  car.Object().SetActive(true);
  EXPECT_EQ(car.wheelsOnGround, 0);
  EXPECT_EQ(car.groundNormal, Vec3{});
}

// Where the front end draws the wheels: each centre as its spring holds it, a tyre's radius above the road
// when standing, hanging lower in the air, and forgotten when the car is switched off.
TEST(VehicleTest, TheWheelCentresFollowTheSprings) {
  constexpr float kWheelRadius = 0.34f;
  for (float rest : {0.3f, 0.15f}) {
    SCOPED_TRACE(rest);
    Track t(CarWith(165, 2000),
            [rest](VehicleController& v) { v.frontSuspensionDistance = v.rearSuspensionDistance = rest; });
    t.h.RunFor(2.0);
    VehicleController& car = t.Car();
    ASSERT_TRUE(car.wheelCentresKnown);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(t.Obj().WorldPosition().y + car.wheelCentreHeights[i] - kWheelRadius, car.groundPoint.y, 0.02f)
          << "wheel " << i;
    const float standing = car.wheelCentreHeights[0];
    t.Obj().SetWorldPosition(t.Obj().WorldPosition() + Vec3{0, 20, 0});
    t.h.RunFor(0.2);
    const float hanging = car.wheelCentreHeights[0];
    EXPECT_LT(hanging, standing - 0.02f);
    t.h.RunFor(0.2);
    EXPECT_FLOAT_EQ(car.wheelCentreHeights[0], hanging);
    GameObject& obj = t.Obj();
    obj.SetActive(false);
    obj.SetActive(true);
    EXPECT_FALSE(car.wheelCentresKnown);
  }
}

// A drive with throttle, steering and braking changes at fixed times.
std::vector<Vec3> ScriptedDrive() {
  Track t(CarWith(242, 4000), [](VehicleController& v) { v.useTurbo = true; });
  std::vector<Vec3> path;
  for (int i = 0; i < 60 * 12; ++i) {
    VehicleController& v = t.Car();
    v.input.throttle = i < 60 * 8 ? 1.0f : 0.0f;
    v.input.brake = i >= 60 * 9 ? 0.6f : 0.0f;
    v.input.steer = (i / 90) % 2 == 0 ? 0.3f : -0.3f;
    t.h.Step();
    if (i % 30 == 0) path.push_back(t.Obj().WorldPosition());
  }
  return path;
}

TEST(VehicleTest, TheSameInputsDriveTheSamePathTwice) {
  std::vector<Vec3> first = ScriptedDrive();
  std::vector<Vec3> second = ScriptedDrive();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
  EXPECT_GT((first.back() - first.front()).Length(), 50.0f);
}

}  // namespace
}  // namespace g22::test

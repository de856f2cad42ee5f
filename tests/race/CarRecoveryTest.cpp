// The player's car is put back on the nearest road when it has fallen under the world, left the roads or
// overturned, behind a short fade; never in the garage or while a race holds it on the grid.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "game/race/CarRecovery.h"
#include "physics/Colliders.h"
#include "support/GameHarness.h"

namespace g22::test {
namespace {

struct Recovery : ::testing::Test {
  Recovery() {
    h.RunFor(1.0);
    h.Press("ButtonExitGarage");
    h.RunFor(0.5);
  }
  CarRecovery& R() { return *h.W().GetInstance<CarRecovery>(); }
  GameObject& Car() { return *h.W().Find("gol"); }
  GameHarness h;
};

TEST_F(Recovery, ACarFallenUnderTheRoadIsBackOnItAboutASecondLaterBehindAFade) {
  Car().SetWorldPosition({-60, -30, -75});  // under the grass beside the south road
  Car().GetComponent<RigidBody>()->velocity = {0, -20, 0};
  float darkest = 0;
  for (int i = 0; i < 90 && R().recoveries == 0; ++i) {
    h.Step();
    darkest = std::max(darkest, R().fade->color.a);
  }
  EXPECT_EQ(R().recoveries, 1);
  EXPECT_FLOAT_EQ(darkest, 1.0f) << "the move is hidden behind a black screen";
  EXPECT_FLOAT_EQ(R().fade->color.a, 0.0f);
  const Vec3 p = Car().WorldPosition();
  EXPECT_GT(p.y, 0.0f);
  EXPECT_TRUE(CarRecovery::OnAnyRoad(R().roads, p.x, p.z, 0));
  EXPECT_NEAR(p.z, -60, 4.0) << "the nearest road is the south road";
  EXPECT_NEAR(Car().GetComponent<RigidBody>()->velocity.Length(), 0, 0.5);
  // It faces along the road, not across it.
  EXPECT_NEAR(std::abs(Car().Forward().x), 1.0f, 0.05f);
}

TEST_F(Recovery, NothingIsMovedInTheGarageOrWhileARaceHoldsTheCar) {
  const std::string away = "call CarRecovery.PlaceCar \"-60 -100 0\"";  // on the grass, well off the roads
  h.Cmd("call GameController.ButtonEnterGarage");
  h.Cmd(away);
  h.RunFor(6.0);
  EXPECT_EQ(R().recoveries, 0) << "in the garage";

  h.Cmd("call GameController.ButtonExitGarage");
  h.Cmd(away);
  Car().GetComponent<RigidBody>()->kinematic = true;
  h.RunFor(6.0);
  EXPECT_EQ(R().recoveries, 0) << "held by the race's grid";

  // Free again, the same spot is left behind a few seconds later; a short run onto the grass is not.
  Car().GetComponent<RigidBody>()->kinematic = false;
  h.RunFor(R().offRoadSeconds - 1.0);
  EXPECT_EQ(R().recoveries, 0) << "too soon";
  h.RunFor(2.0);
  EXPECT_EQ(R().recoveries, 1);
}

TEST(RoadSpot, FacesAlongTheRoadAndBackFromItsEnds) {
  const std::vector<CarRecovery::RoadArea> roads = {{0, -6, 100, 6}, {-6, 6, 6, 80}};
  struct Case {
    float x, z;
    Vec3 heading;
    Vec3 position, forward;
  };
  const Case cases[] = {
      {50, 20, {-1, 0, 0}, {50, 0, 3.5f}, {-1, 0, 0}},  // beside the middle of a road: the way the car was going
      {50, -20, {0.6f, 0, 0.8f}, {50, 0, -3.5f}, {1, 0, 0}},
      {130, 0, {1, 0, 0}, {90, 0, 0}, {-1, 0, 0}},  // past the end: back from it, whatever the heading
      {0, 120, {0, 0, 1}, {0, 0, 70}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    const CarRecovery::Spot s = CarRecovery::NearestRoadSpot(roads, c.x, c.z, c.heading);
    EXPECT_NEAR((s.position - c.position).Length(), 0, 1e-3);
    EXPECT_NEAR((s.forward - c.forward).Length(), 0, 1e-3);
  }
}

}  // namespace
}  // namespace g22::test

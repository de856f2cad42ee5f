// The driver's screen and the street around it: the gauges follow the car, a race shows its lap time, who is
// ahead and every lap's time at the result; the race zone is deep enough to stop in; the camera keeps up.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "game/race/DrivingHud.h"
#include "physics/VehicleController.h"
#include "race/RaceFixture.h"

namespace g22::test {
namespace {

class StreetHud : public RaceTest {
 protected:
  StreetHud() {
    h.Press("ButtonExitGarage");
    h.RunFor(0.5);
  }
  DrivingHud& Hud() { return *W().FindComponent<DrivingHud>(); }
  std::string TextOf(const Ref<Text>& t) { return t ? t->text : "<none>"; }
  VehicleController& Vehicle() { return *Player().GetComponent<VehicleController>(); }
  // Full throttle along the south road from its west end.
  void DriveEastFrom(float x) {
    h.Cmd("call CarRecovery.PlaceCar \"" + std::to_string(x) + " -60 90\"");
    h.RunFor(0.5);
    h.Cmd("axis Vertical 1");
  }
};

TEST_F(StreetHud, GaugesShowSpeedGearAndNitrous) {
  EXPECT_EQ(TextOf(Hud().speedText), "0 km/h");
  EXPECT_EQ(TextOf(Hud().gearText), "Marcha 1");
  EXPECT_EQ(TextOf(Hud().nitroText), "Sem nitro");
  DriveEastFrom(-80);
  h.RunFor(5.0);
  h.Step();
  EXPECT_GT(Vehicle().speedKmh, 40);
  EXPECT_EQ(TextOf(Hud().speedText), std::to_string(static_cast<int>(std::lround(Vehicle().speedKmh))) + " km/h");
  EXPECT_EQ(TextOf(Hud().gearText), "Marcha " + std::to_string(Vehicle().currentGear));
  EXPECT_GT(Vehicle().currentGear, 1);
  Vehicle().SetNitrous(true, 25);
  Vehicle().nitrousAmount = 42.4f;
  h.Step();
  EXPECT_EQ(TextOf(Hud().nitroText), "Nitro 42%");
  EXPECT_NEAR(Hud().nitroBar->sizeDelta.x, Hud().nitroBarWidth * 0.424f, 0.5f);
}

TEST_F(StreetHud, TheCameraKeepsTheCarCloseAtSpeed) {
  GameObject* camera = W().FindAny("cameraCar");
  ASSERT_NE(camera, nullptr);
  DriveEastFrom(-85);
  h.RunFor(6.0);
  ASSERT_GT(Vehicle().speedKmh, 60);
  const Vec3 d = camera->WorldPosition() - Player().WorldPosition();
  EXPECT_NEAR(std::hypot(d.x, d.z), 6.5f, 0.5f) << "the camera fell behind";
  EXPECT_LT(d.x, 0) << "the camera is behind the car";
}

TEST_F(StreetHud, ACarArrivingAtSpeedGetsTheOfferAndStopsInsideTheZone) {
  DriveEastFrom(-85);
  for (int i = 0; i < 60 * 15 && !Shown(Race().panelRace); ++i) h.Step();
  ASSERT_TRUE(Shown(Race().panelRace)) << "no offer";
  const float arrival = Vehicle().speedKmh;
  EXPECT_GT(arrival, 60);
  h.Cmd("axis Vertical -1");
  for (int i = 0; i < 60 * 6 && Vehicle().speedKmh > 1; ++i) h.Step();
  h.Cmd("axis Vertical 0");
  h.RunFor(1.0);
  EXPECT_LT(Vehicle().speedKmh, 1) << "arrived at " << arrival << " km/h";
  EXPECT_TRUE(Shown(Race().panelRace)) << "the offer went while the car stopped at " << Player().WorldPosition().x;
  EXPECT_TRUE(Race().circuitStart);
  h.Press("IWannaRacha");  // and it can be taken from there
  EXPECT_TRUE(Shown(Race().loadingIndicator));
}

TEST_F(StreetHud, ARaceShowsItsLapTimeWhoIsAheadAndEveryLapAtTheResult) {
  Offer();
  AcceptAndWaitForGrid();
  EXPECT_FALSE(Shown(Hud().racePanel)) << "not during the countdown";
  WaitForStart();
  ASSERT_TRUE(Shown(Hud().racePanel));
  // The computer car sets off at once; the player's is still on the grid.
  h.RunFor(3.0);
  EXPECT_FALSE(Hud().playerAhead);
  EXPECT_EQ(TextOf(Hud().aheadText), "Adversário na frente");
  EXPECT_EQ(TextOf(Hud().lapTimeText).rfind("Volta 1", 0), 0u) << TextOf(Hud().lapTimeText);
  // Put far ahead on the circuit, the player leads half a second later.
  h.Cmd("call CarRecovery.PlaceCar \"80 -60 90\"");
  h.RunFor(0.6);
  EXPECT_TRUE(Hud().playerAhead);
  EXPECT_EQ(TextOf(Hud().aheadText), "Você está na frente");

  // Passes: the first one crosses the start line, then three laps of 4, 5 and 6 s.
  PlayerPass();
  h.RunFor(4.0);
  PlayerPass();
  EXPECT_EQ(Hud().lapTimes.size(), 1u);
  h.RunFor(5.0);
  PlayerPass();
  h.RunFor(6.0);
  EXPECT_EQ(TextOf(Hud().lapTimeText).rfind("Volta 3", 0), 0u) << TextOf(Hud().lapTimeText);
  h.Enter("gol", "tag:zona_racha");
  ASSERT_EQ(CounterText(), "Voce Ganhou");
  h.Step();
  ASSERT_EQ(Hud().lapTimes.size(), 3u);
  EXPECT_GT(Hud().lapTimes[0], 7.0f) << "the run to the line belongs to the first lap";
  EXPECT_NEAR(Hud().lapTimes[1], 5.0f, 0.2f);
  EXPECT_NEAR(Hud().lapTimes[2], 6.0f, 0.2f);
  EXPECT_TRUE(Shown(Hud().lapTimesPanel));
  EXPECT_FALSE(Shown(Hud().racePanel));
  EXPECT_EQ(TextOf(Hud().lapTimeLines[1]), "Volta 2: " + DrivingHud::LapTimeText(Hud().lapTimes[1]));
  EXPECT_EQ(TextOf(Hud().lapTimeLines[3]).rfind("Total: ", 0), 0u);
  // The result sits above the car, and the lap counter's box is not drawn while it has nothing to say.
  EXPECT_EQ(Hud().resultText->anchoredPosition, Hud().resultPlace);
  EXPECT_TRUE(Shown(Race().lapVisor));
  EXPECT_EQ(Hud().lapBox->color.a, 0.0f);

  h.RunFor(1.5);  // the race clears
  EXPECT_FALSE(Shown(Race().lapVisor));
  EXPECT_TRUE(Shown(Hud().lapTimesPanel)) << "the lap times stay a while longer";
  EXPECT_EQ(Hud().resultText->anchoredPosition, Hud().countdownPlace);
  h.RunFor(8.0);
  EXPECT_FALSE(Shown(Hud().lapTimesPanel));
}

TEST(StreetHudText, LapTimesReadAsMinutesSecondsAndTenths) {
  const std::pair<float, const char*> cases[] = {{0, "0:00.0"}, {9.96f, "0:10.0"}, {61.23f, "1:01.2"}, {-1, "0:00.0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DrivingHud::LapTimeText(seconds), text) << seconds;
}

}  // namespace
}  // namespace g22::test

// Whole races decided by driving: the player's car is driven round the circuit by an AI driver of its own.
#include "RaceFixture.h"

namespace g22::test {
namespace {

struct RaceRecord {
  std::vector<std::string> lapTexts;  // every change of the lap display
  std::vector<double> lapTimes;       // game time of each change, from the grid
  std::string result;
  bool opponentFinishedFirst = false;
  double opponentFinishedAt = 0;  // game time
  int prize = 0;
};

class DrivenRaceTest : public RaceTest {
 protected:
  // Puts the player's car on the south road before the line, driven by its own AI driver toward the zone.
  AIDriver& DrivePlayer() {
    GameObject& car = Player();
    car.SetWorldPosition({-70, 0.6f, -60});
    car.SetWorldRotation(Quat::LookRotation({1, 0, 0}));
    car.GetComponent<VehicleController>()->driver = Driver::AI;
    auto* driver = car.GetComponent<AIDriver>();
    if (driver == nullptr) driver = &car.AddComponent<AIDriver>();
    driver->waypoints.clear();
    for (GameObject* p : W().FindAny("Waypoints")->Children()) driver->waypoints.push_back(p);
    driver->ResetProgress();
    driver->currentWaypoint = static_cast<int>(driver->waypoints.size()) - 1;
    return *driver;
  }

  // Drives into the zone, accepts, and races until the result. On the grid the slower car, if any, loses
  // part of its engine torque and top speed, so that the race has a clear winner on the road.
  enum class Slower { None, Player, Opponent };
  RaceRecord Race(Slower slower = Slower::None) {
    RaceRecord rec;
    AIDriver& driver = DrivePlayer();
    int money = HasWallet() ? Money() : 0;
    for (int i = 0; i < 60 * 20 && !Shown(RaceTest::Race().panelRace); ++i) h.Step();
    EXPECT_TRUE(Shown(RaceTest::Race().panelRace)) << "the car never reached the zone";
    h.Press("IWannaRacha");
    for (int i = 0; i < 60 * 8 && !RaceTest::Race().raceStarted; ++i) h.Step();
    EXPECT_TRUE(RaceTest::Race().raceStarted);
    // On the grid the player's driver starts its lap from the first waypoint, like the opponent's.
    driver.ResetProgress();
    GameObject* handicapped = slower == Slower::Player ? &Player() : slower == Slower::Opponent ? Opponent() : nullptr;
    if (handicapped != nullptr) {
      auto* v = handicapped->GetComponent<VehicleController>();
      v->engineTorque *= 0.6f;
      v->maxSpeed *= 0.6f;
    }
    double gridAt = W().GameTime();
    int passes = 0;
    for (int i = 0; i < 60 * 400; ++i) {
      h.Step();
      StartRaceScript& r = RaceTest::Race();
      int now = r.raceStarted ? r.lapNumber + (LapText().empty() ? 1 : 0) : passes;
      if (now != passes) {
        passes = now;
        rec.lapTexts.push_back(LapText());
        rec.lapTimes.push_back(W().GameTime() - gridAt);
      }
      if (r.raceAlreadyFinished && rec.result.empty() && CounterText().rfind("Voce", 0) != 0) {
        if (!rec.opponentFinishedFirst) rec.opponentFinishedAt = W().GameTime();
        rec.opponentFinishedFirst = true;
      }
      if (CounterText().rfind("Voce", 0) == 0) {
        rec.result = CounterText();
        break;
      }
    }
    if (HasWallet()) rec.prize = Money() - money;
    return rec;
  }
};

const std::vector<std::string> kLapTexts = {"1/3", "2/3", "Volta Final", ""};

TEST_F(DrivenRaceTest, TheFasterPlayerWinsOnTheRoad) {
  RaceRecord rec = Race(Slower::Opponent);
  EXPECT_EQ(rec.lapTexts, kLapTexts);
  EXPECT_EQ(rec.result, "Voce Ganhou");
  EXPECT_FALSE(rec.opponentFinishedFirst);
  if (HasWallet()) {
    EXPECT_EQ(rec.prize, 8000);
  }
  // Three full laps of about 600 m each, no faster than the top speed allows.
  ASSERT_EQ(rec.lapTimes.size(), 4u);
  double top = Player().GetComponent<VehicleController>()->maxSpeed / 3.6;
  EXPECT_GT(rec.lapTimes[3] - rec.lapTimes[0], 3 * 600.0 / top);
  ObjectRef opp = Opponent();
  EXPECT_TRUE(opp);
  h.RunFor(1.4);
  EXPECT_FALSE(opp);
  EXPECT_FALSE(RaceTest::Race().raceStarted);
}

TEST_F(DrivenRaceTest, ASlowPlayerLosesToTheOpponent) {
  RaceRecord rec = Race(Slower::Player);
  EXPECT_EQ(rec.lapTexts, kLapTexts);
  EXPECT_TRUE(rec.opponentFinishedFirst);
  EXPECT_EQ(rec.result, "Voce Perdeu");
  EXPECT_EQ(RaceTest::Race().counterText->color, Color::Red());
  if (HasWallet()) {
    EXPECT_EQ(rec.prize, 1000);
  }
  while (W().GameTime() < rec.opponentFinishedAt + 3.3 + 2.0 / 60) h.Step();
  EXPECT_EQ(W().FindWithTag("AI Car"), nullptr) << "the opponent leaves 3.3 s after its finish";
}

TEST_F(DrivenRaceTest, SameSeedGivesTheSameLapTimes) {
  h.Cmd("seed 7");
  RaceRecord first = Race();
  ASSERT_EQ(first.lapTimes.size(), 4u);
  h.Restart();
  h.RunFor(1.0);
  h.Cmd("seed 7");
  RaceRecord second = Race();
  EXPECT_EQ(second.lapTimes, first.lapTimes);
  EXPECT_EQ(second.result, first.result);
}

TEST_F(DrivenRaceTest, AStuckDriverBacksOffAndTriesAgain) {
  if (!VehicleHasDrivingModel()) GTEST_SKIP() << "the stand-in motion has no collisions";
  AIDriver& driver = DrivePlayer();
  GameObject& wall = W().CreateObject("TestWall");
  wall.SetWorldPosition({-62, 1, -60});
  wall.SetLocalScale({1, 2, 14});
  wall.AddComponent<BoxCollider>();
  double pressedFrom = W().GameTime();
  for (int i = 0; i < 60 * 8 && driver.reverseTime <= 0; ++i) h.Step();
  ASSERT_GT(driver.reverseTime, 0) << "the driver never noticed it was stuck";
  EXPECT_GT(W().GameTime() - pressedFrom, driver.stuckSeconds);
  float x = Player().WorldPosition().x;
  h.RunFor(1.0);
  EXPECT_LT(Player().WorldPosition().x, x - 0.3f) << "backing away from the wall";
  h.RunFor(1.0);
  EXPECT_LE(driver.reverseTime, 0);
  EXPECT_GT(Player().GetComponent<VehicleController>()->throttleInput, 0) << "and driving on again";
}

}  // namespace
}  // namespace g22::test

// Whole races decided by driving: the player's car is driven round the circuit by an AI driver of its own.
#include "RaceFixture.h"

namespace g22::test {
namespace {

struct RaceRecord {
  std::vector<std::string> lapTexts;  // every change of the lap display
  std::vector<double> lapTimes;       // game time of each change, from the grid
  std::string result;
  bool opponentFinishedFirst = false;
  double opponentFinishedAt = 0;                          // game time
  std::vector<std::pair<std::string, double>> countdown;  // each text of the countdown panel, from the grid
  bool heldUntilGo = true;    // both cars kinematic and unmoved on every frame before "Já !"
  bool releasedAtGo = false;  // both cars free on the frame "Já !" shows
  int beeps = -1;             // sounds played from the grid to "Já !" (-1: no sound effects)
  int fadeSteps = 0;          // changes of the fade image's alpha before the grid
  float widestLine = 0;       // farthest either car strayed from the circuit's line, in metres
  int prize = 0;
};

class DrivenRaceTest : public RaceTest {
 protected:
  // Horizontal distance from the closed line through the circuit's waypoints.
  float DistanceFromLine(Vec3 p) {
    const auto& pts = W().FindAny("Waypoints")->Children();
    float best = 1e9f;
    for (size_t i = 0; i < pts.size(); ++i) {
      Vec3 a = pts[i]->WorldPosition(), b = pts[(i + 1) % pts.size()]->WorldPosition();
      Vec3 ab{b.x - a.x, 0, b.z - a.z}, ap{p.x - a.x, 0, p.z - a.z};
      float t = std::clamp(Dot(ap, ab) / std::max(Dot(ab, ab), 1e-6f), 0.0f, 1.0f);
      best = std::min(best, (ap - ab * t).Length());
    }
    return best;
  }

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
    float alpha = RaceTest::Race().imagBK->color.a;
    for (int i = 0; i < 60 * 8 && !RaceTest::Race().raceStarted; ++i) {
      h.Step();
      if (RaceTest::Race().imagBK->color.a != alpha) {
        alpha = RaceTest::Race().imagBK->color.a;
        ++rec.fadeSteps;
      }
    }
    EXPECT_TRUE(RaceTest::Race().raceStarted);
    int beepsAtGrid = BeepCount();
    Vec3 myGrid = Player().WorldPosition(), theirGrid = Opponent() ? Opponent()->WorldPosition() : Vec3{};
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
    bool go = false;
    for (int i = 0; i < 60 * 400; ++i) {
      h.Step();
      StartRaceScript& r = RaceTest::Race();
      if (rec.countdown.size() < 5 &&
          (rec.countdown.empty() ? !CounterText().empty() : CounterText() != rec.countdown.back().first)) {
        rec.countdown.emplace_back(CounterText(), W().GameTime() - gridAt);
      }
      GameObject* opp = Opponent();
      rec.widestLine = std::max(rec.widestLine, DistanceFromLine(Player().WorldPosition()));
      if (opp != nullptr && !r.raceAlreadyFinished)
        rec.widestLine = std::max(rec.widestLine, DistanceFromLine(opp->WorldPosition()));
      auto* oppBody = opp ? opp->GetComponent<RigidBody>() : nullptr;
      auto* myBody = Player().GetComponent<RigidBody>();
      if (!go && CounterText() == "Já !") {
        go = true;
        rec.releasedAtGo = !myBody->kinematic && oppBody != nullptr && !oppBody->kinematic;
        if (beepsAtGrid >= 0) rec.beeps = BeepCount() - beepsAtGrid;
      } else if (!go) {
        bool held = myBody->kinematic && oppBody != nullptr && oppBody->kinematic &&
                    (Player().WorldPosition() - myGrid).Length() < 1e-3f &&
                    (opp->WorldPosition() - theirGrid).Length() < 1e-3f;
        rec.heldUntilGo = rec.heldUntilGo && held;
      }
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

// The fade, the countdown at one-second steps with its beeps, and the cars held until "Já !".
void ExpectStart(const RaceRecord& rec) {
  EXPECT_GE(rec.fadeSteps, 100);
  ASSERT_GE(rec.countdown.size(), 4u);
  const char* texts[] = {"3", "2", "1", "Já !"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rec.countdown[i].first, texts[i]);
    EXPECT_NEAR(rec.countdown[i].second, static_cast<double>(i + 1), 6.0 / 60) << texts[i];
  }
  EXPECT_TRUE(rec.heldUntilGo);
  EXPECT_TRUE(rec.releasedAtGo);
  if (rec.beeps >= 0) {
    EXPECT_EQ(rec.beeps, 4);
  }
}

TEST_F(DrivenRaceTest, TheFasterPlayerWinsOnTheRoad) {
  RaceRecord rec = Race(Slower::Opponent);
  ExpectStart(rec);
  EXPECT_LT(rec.widestLine, 5.0f) << "both cars keep their bodies on the 12 m road, corners included";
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
  ExpectStart(rec);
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
  EXPECT_GT(Player().GetComponent<VehicleController>()->input.throttle, 0) << "and driving on again";
}

}  // namespace
}  // namespace g22::test

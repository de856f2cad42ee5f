// The opponent's lap tracker and its run-time attachment, on a bare world with physics.
#include "RaceFixture.h"

namespace g22::test {
namespace {

TEST_F(RaceTest, TrackerIgnoresOtherVolumesAndFinishesOnTheFourthPass) {
  // Called directly, which brings in the opponent without driving to the zone or waiting for the
  // countdown.
  Race().OrganizeCarsforRace();
  GameObject* opp = Opponent();
  ASSERT_NE(opp, nullptr);
  // The tracker is looked up through the opponent's children too, as it need not sit on the car's
  // root object.
  auto* tracker = opp->GetComponentInChildren<StartRaceScriptAI>();
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->carRaceAI.Get(), opp);
  EXPECT_EQ(tracker->lapRace, 1);
  EXPECT_TRUE(tracker->raceStarted);
  EXPECT_FLOAT_EQ(opp->GetComponent<RigidBody>()->drag, 0.05f);
  EXPECT_EQ(tracker->numeroDeVoltas, Race().numeroDeVoltas);

  GameObject& other = W().CreateObject("SomeVolume");
  other.SetTag("Untagged");
  MarkLog();
  tracker->OnTriggerEnter(other);
  EXPECT_TRUE(LogSinceMark().empty());
  EXPECT_EQ(tracker->lapRace, 1);

  GameObject& zone = Race().Object();
  // The first pass prints 1, the value lapRace already had, because it only opens lap one. Three
  // passes print 1, 2 and 3, and the fourth closes the third lap.
  for (int i = 1; i <= 3; ++i) {
    MarkLog();
    tracker->OnTriggerEnter(zone);
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"RachaZone", "lapRaceAI: " + std::to_string(i)}));
  }
  MarkLog();
  tracker->OnTriggerEnter(zone);
  EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"RachaZone", "Carro B finalizou a prova"}));
  // The finish is written to the race script itself, not just kept in the tracker.
  EXPECT_TRUE(Race().raceAlreadyFinished);
  // Not counting any more.
  MarkLog();
  tracker->OnTriggerEnter(zone);
  EXPECT_TRUE(LogSinceMark().empty());
}

TEST_F(RaceTest, AiDriverCountersAreResetWhenTheTrackerStarts) {
  GameObject& original = *Race().carAIInventory.at(0);
  GameObject* copy = W().Instantiate(original);
  ASSERT_NE(copy, nullptr);
  auto* driver = copy->GetComponent<AIDriver>();
  ASSERT_NE(driver, nullptr);
  EXPECT_FALSE(driver->waypoints.empty());
  // Stale values go in before the copy is switched on, since activation is what triggers the
  // reset.
  driver->currentWaypoint = 4;
  driver->lap = 2;
  driver->waypointsPassed = 22;
  copy->SetActive(true);
  EXPECT_EQ(driver->currentWaypoint, 0);
  EXPECT_EQ(driver->lap, 0);
  EXPECT_EQ(driver->waypointsPassed, 0);
  h.Cmd("expect tag:LapDetector:StartRaceScriptAI.lapRace 1");
}

TEST_F(RaceTest, SetScriptAttachesTrackersWithTheRaceSettingsOrDoesNothing) {
  GameObject& holder = W().CreateObject("Attacher");
  auto& attach = holder.AddComponent<AddRaceScriptToCollider>();
  // The wait comes before the detector is created, so whatever the component does by itself in
  // this time finds none.
  h.RunFor(1.1);
  EXPECT_FALSE(attach.tempCollider) << "no active lap detector: nothing happens";

  // A bare detector and a copy of it, as the engine names copies.
  GameObject& detector = W().CreateObject("Probe");
  detector.SetTag("LapDetector");
  // The copy is given no tag here; its name, the detector's plus "(Clone)", is what ties it to the
  // tagged one.
  GameObject& clone = W().CreateObject("Probe(Clone)");
  MarkLog();
  attach.SetScript();
  EXPECT_EQ(attach.tempCollider.Get(), &detector);
  EXPECT_TRUE(Logged("Probe"));
  // Both objects must end up with a tracker of their own, although tempCollider holds only the
  // tagged one.
  for (GameObject* o : {&detector, &clone}) {
    auto* t = o->GetComponent<StartRaceScriptAI>();
    ASSERT_NE(t, nullptr) << o->Name();
    EXPECT_EQ(t->numeroDeVoltas, Race().numeroDeVoltas);
    EXPECT_EQ(t->rachaZone.Get(), &Race().Object());
    EXPECT_TRUE(t->raceStarted);
  }
}

}  // namespace
}  // namespace g22::test

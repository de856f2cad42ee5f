// The street race driven headless through the race zone's trigger: offer, fade, grid, countdown, laps, result.
#include <cmath>
#include <map>

#include "RaceFixture.h"
#include "game/online/GenerateRandomName.h"

namespace g22::test {
namespace {

// The fade's alpha values as float arithmetic produces them, up to the first value at or above 1.
std::vector<float> FadeSteps() {
  // The sums are accumulated rather than computed as i * 0.01 because the fade is compared value
  // by value. Rounding decides whether the 100th sum already reaches 1, so callers take the number
  // of steps from this list instead of assuming 100.
  std::vector<float> out;
  for (float a = 0; a < 1.0f;) {
    a += 0.01f;
    // Stored after the addition, so the list starts at 0.01, leaves out the initial 0 and ends
    // with the value that reached or passed 1.
    out.push_back(a);
  }
  return out;
}

bool IsOpponentColour(Color c) {
  // The opponent's paint is drawn from nine colours, indexed 0 to 8. The comparison is exact, so
  // the colour must reach the material unchanged.
  for (int i = 0; i < 9; ++i) {
    if (OpponentColor(i) == c) return true;
  }
  return false;
}

TEST_F(RaceTest, OfferIsShownOnceAndHiddenWhenLeaving) {
  MarkLog();
  // Offer only enters the zone. The car counts as inside until a matching Leave, which the rest of
  // this test depends on.
  Offer();
  EXPECT_TRUE(Shown(Race().panelRace));
  EXPECT_TRUE(Race().circuitStart);
  EXPECT_TRUE(Logged("0"));
  // Entering the zone also saves the wallet, so the stored value must equal the live one.
  if (HasWallet()) h.Cmd("expect pref int MONEY " + std::to_string(Money()));

  // A second entry while the offer is up changes nothing and logs nothing.
  size_t lines = W().GetLog().Count();
  // The handler is called directly, since the car is already inside and has not left.
  Race().OnTriggerEnter(Player());
  EXPECT_EQ(W().GetLog().Count(), lines);

  // Other objects in the zone do not count.
  Race().circuitStart = false;
  // With circuitStart cleared, the script is in the state in which the player's entry would bring
  // an offer. The silence that follows is therefore due to the object being a stranger, not to an
  // offer already being up.
  GameObject& stranger = W().CreateObject("stranger");
  Race().OnTriggerEnter(stranger);
  EXPECT_EQ(W().GetLog().Count(), lines);
  // Puts back the flag cleared above, so that the leave below has an offer to end.
  Race().circuitStart = true;

  h.Leave("gol", "tag:zona_racha");
  EXPECT_FALSE(Shown(Race().panelRace));
  EXPECT_FALSE(Race().circuitStart);

  // Declining hides the offer; it comes back only after leaving and entering again.
  Offer();
  h.Press("IDontWannaRacha");
  EXPECT_FALSE(Shown(Race().panelRace));
  // Declining hides only the panel. circuitStart stays true while the car is in the zone, and it
  // takes a leave to clear it and make a new offer possible.
  EXPECT_TRUE(Race().circuitStart);
  h.Leave("gol", "tag:zona_racha");
  Offer();
  EXPECT_TRUE(Shown(Race().panelRace));
}

TEST_F(RaceTest, InAnOnlineRoomNothingIsOfferedButTheWalletIsSaved) {
  auto* net = W().GetInstance<NetworkControllerScript>();
  ASSERT_NE(net, nullptr);
  net->onRoom = true;
  if (HasWallet()) {
    // Changes the balance, so the save on entry has to write the current amount and not the one
    // the scene started with.
    h.Call("BuyPartScript.GetMoreMoney", "345");
    W().Store().SetInt("MONEY", 1);  // stale, so the save shows
  }
  Offer();
  EXPECT_FALSE(Shown(Race().panelRace));
  EXPECT_TRUE(Race().circuitStart);
  if (HasWallet()) h.Cmd("expect pref int MONEY " + std::to_string(Money()));
}

TEST_F(RaceTest, AcceptFadesToBlackThenSetsTheGridAfterOneSecond) {
  Offer();
  h.Press("IWannaRacha");
  EXPECT_FALSE(Shown(Race().panelRace));
  EXPECT_TRUE(Shown(Race().loadingIndicator));
  EXPECT_TRUE(Shown(Race().BkLoadingIndicator));

  // Every change of the fade is one step of 0.01, no sooner than 0.02 s after the previous one.
  std::vector<float> seen;
  // Runs parallel to seen: when[i] is the game time at which the alpha became seen[i].
  std::vector<double> when;
  Image& fade = *Race().imagBK;
  float last = fade.color.a;
  EXPECT_EQ(last, 0.0f);
  GameObject& canvas = *fade.Object().Parent();
  EXPECT_EQ(canvas.Child(canvas.ChildCount() - 1), &fade.Object()) << "the fade covers the whole canvas";
  // Waits for one change more than FadeSteps lists, because the final step to exactly 1 comes
  // after the accumulated values.
  while (seen.size() < FadeSteps().size() + 1 && when.size() < 2000) {
    h.Step();
    if (fade.color.a != last) {
      last = fade.color.a;
      seen.push_back(last);
      when.push_back(W().GameTime());
    }
    ASSERT_FALSE(Race().raceStarted) << "grid set before the fade ended";
  }
  std::vector<float> want = FadeSteps();
  want.push_back(1.0f);  // the step that finds it at or above 1 sets it opaque
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(seen[i], want[i]) << i;
  // One step a frame at most, at the pace of one step every 0.02 s of game time.
  for (size_t i = 1; i < when.size(); ++i) EXPECT_GE(when[i] - when[i - 1], 1.0 / 60.0 - 1e-6) << i;
  // At 60 frames a second 0.02 s is 1.2 frames, so the gaps are a mix of one and two frames, and a
  // single gap may be as short as 1/60 s. The pace shows only over the whole fade: n changes span
  // n - 1 gaps, and the total may be off by one frame.
  EXPECT_NEAR(when.back() - when.front(), 0.02 * static_cast<double>(when.size() - 1), 1.0 / 60.0);
  EXPECT_EQ(fade.color, Color::Black());

  // The loop above stops in the frame of the last change, so this is the moment the screen turned
  // opaque.
  double opaqueAt = W().GameTime();
  while (!Race().raceStarted && W().GameTime() < opaqueAt + 2) h.Step();
  // One second after opaque, give or take a frame and a half, since the grid can only be set on a
  // frame boundary.
  EXPECT_NEAR(W().GameTime() - opaqueAt, 1.0, 1.5 / 60);
  EXPECT_EQ(fade.color, Color::Clear());
}

TEST_F(RaceTest, GridPlacesBothCarsAndTunesTheOpponentFromThePlayer) {
  auto& mine = *Player().GetComponent<VehicleController>();
  // Read before the race is accepted, so the opponent is compared with the player's settings as
  // they were before the grid touched either car.
  float torque = mine.engineTorque, top = mine.maxSpeed;
  Offer();
  AcceptAndWaitForGrid();

  h.Step();  // the physics reports the car leaving the zone
  GameObject* opp = Opponent();
  ASSERT_NE(opp, nullptr);
  EXPECT_TRUE(opp->ActiveInHierarchy());
  EXPECT_TRUE(opp->CompareTag("AI Car"));
  EXPECT_NE(opp->Name().find("(Clone)"), std::string::npos);
  auto& theirs = *opp->GetComponent<VehicleController>();
  EXPECT_FLOAT_EQ(theirs.maxSpeed, top - 15.0f);
  EXPECT_FLOAT_EQ(theirs.engineTorque, torque);
  EXPECT_TRUE(IsOpponentColour(Race().oponentColor->color));
  // The car must carry the very material that oponentColor refers to. A mere equal colour would
  // not show that repainting that material repaints the car.
  EXPECT_EQ(opp->GetComponentInChildren<MeshRenderer>()->materials.at(0), Race().oponentColor);

  // The player belongs on pos01 and the opponent on pos02. Both are held there by kinematic
  // bodies, which forces do not move.
  Vec3 p = Player().WorldPosition(), q = Race().pos01->WorldPosition();
  EXPECT_NEAR((p - q).Length(), 0.0f, 1e-3f);
  EXPECT_NEAR((opp->WorldPosition() - Race().pos02->WorldPosition()).Length(), 0.0f, 1e-3f);
  EXPECT_TRUE(Player().GetComponent<RigidBody>()->kinematic);
  EXPECT_TRUE(opp->GetComponent<RigidBody>()->kinematic);
  EXPECT_FALSE(Race().circuitStart) << "moving the car out of the zone ends the offer";
  EXPECT_EQ(LapText(), "1/3");
  EXPECT_TRUE(Shown(Race().lapVisor));
  EXPECT_TRUE(Shown(Race().Counter));
  EXPECT_FALSE(Shown(Race().loadingIndicator));
  // The templates stay hidden; only the copy races.
  for (const ObjectRef& t : Race().carAIInventory) EXPECT_FALSE(t->ActiveSelf());

  // Over many races every paint comes up.
  std::vector<bool> paints(9, false);
  // If the nine paints are equally likely, a given one stays away for 200 draws with a chance of
  // (8/9)^200, about 6 in 100 billion, so a failure here points to the draw and not to bad luck.
  for (int i = 0; i < 200; ++i) {
    Race().OrganizeCarsforRace();
    for (int c = 0; c < 9; ++c) paints[c] = paints[c] || OpponentColor(c) == Race().oponentColor->color;
    // Removes this round's copy before the next call sets up another.
    W().Destroy(Opponent());
  }
  for (int c = 0; c < 9; ++c) EXPECT_TRUE(paints[c]) << c;
}

TEST_F(RaceTest, CountdownAtOneSecondStepsHoldsTheCarsUntilGo) {
  Offer();
  // Taken after the offer and before accepting, so the difference at the end counts only what
  // plays from the fade onward. It is -1 when the scene has no sound-effects component, and the
  // beep check is then skipped.
  int beeps = BeepCount();
  AcceptAndWaitForGrid();
  double gridAt = W().GameTime();
  GameObject* opp = Opponent();
  ASSERT_NE(opp, nullptr);
  Vec3 oppStart = opp->WorldPosition(), myStart = Player().WorldPosition();
  Button* pause = Race().pauseMenu.Get();
  EXPECT_EQ(pause != nullptr, W().FindAny("mobileButton") != nullptr) << "the pause button is the street's";

  // Holds each change of the counter text with its time since the grid was set. The text already
  // present at the grid is not recorded, so a full countdown gives five entries, the last being
  // the empty text.
  std::vector<std::pair<std::string, double>> shown;
  std::string last = CounterText();
  bool released = false;
  while (W().GameTime() < gridAt + 5) {
    h.Step();
    if (CounterText() != last) {
      last = CounterText();
      shown.emplace_back(last, W().GameTime() - gridAt);
    }
    bool held = Player().GetComponent<RigidBody>()->kinematic;
    // Once true, this stays true. The text goes blank half a second after "Já !", and testing only
    // the latest text would then expect the cars to be held again.
    released = released || (!shown.empty() && shown.back().first == "Já !");
    if (!released) {
      ASSERT_TRUE(held);
      ASSERT_TRUE(opp->GetComponent<RigidBody>()->kinematic);
      ASSERT_NEAR((opp->WorldPosition() - oppStart).Length(), 0.0f, 1e-4f);
      ASSERT_NEAR((Player().WorldPosition() - myStart).Length(), 0.0f, 1e-4f);
    } else {
      ASSERT_FALSE(held);
    }
    // The pause button is checked from the first number on, and it must stay locked through the
    // end of the countdown as well.
    if (pause != nullptr && !shown.empty()) {
      ASSERT_FALSE(pause->interactable);
    }
  }
  ASSERT_EQ(shown.size(), 5u);
  const char* want[] = {"3", "2", "1", "Já !", ""};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(shown[i].first, want[i]);
    // The numbers come at 1, 2 and 3 s and "Já !" at 4 s, one second apart. The blank text follows
    // at 4.5 s, which the formula i + 1 would put at 5.
    double at = i < 4 ? static_cast<double>(i + 1) : 4.5;
    EXPECT_NEAR(shown[i].second, at, 6.0 / 60) << want[i];
  }
  EXPECT_FALSE(Shown(Race().Counter));
  // The counter is back at its starting value, ready for the next race.
  EXPECT_EQ(Race().counterTime, 3);
  if (beeps >= 0) {
    EXPECT_EQ(BeepCount() - beeps, 4) << "three number beeps and the start beep";
  }
  // Released, the opponent sets off along the circuit.
  h.RunFor(2.0);
  EXPECT_GT((opp->WorldPosition() - oppStart).Length(), 1.0f);
}

TEST_F(RaceTest, PlayerFinishingFirstWinsAndTheRaceClearsAfterwards) {
  int money = HasWallet() ? Money() : 0;
  Offer();
  AcceptAndWaitForGrid();
  WaitForStart();
  EXPECT_EQ(LapText(), "1/3");

  // The text after each pass. The first pass only crosses the start line, so it still reads "1/3",
  // and finishing three laps takes a fourth entry.
  const char* laps[] = {"1/3", "2/3", "Volta Final"};
  for (int i = 0; i < 3; ++i) {
    MarkLog();
    PlayerPass();
    EXPECT_EQ(LapText(), laps[i]);
    // The whole log is compared, so leaving the zone must add no line. The number logged is the
    // count before this pass: 0, 1, 2, and then 3 at the finish.
    EXPECT_EQ(LogSinceMark(),
              (std::vector<std::string>{std::to_string(i), "Contador Voltas", "Contador Voltas Dentro"}));
  }
  MarkLog();
  h.Enter("gol", "tag:zona_racha");
  EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"3", "Contador Voltas", "Fim Corrida", "Race Finished 2"}));
  EXPECT_EQ(LapText(), "");
  EXPECT_EQ(CounterText(), "Voce Ganhou");
  EXPECT_EQ(Race().counterText->color, Color::Green());
  EXPECT_EQ(Race().counterText->fontSize, 190);
  EXPECT_TRUE(Shown(Race().Counter));
  EXPECT_TRUE(Shown(Race().prizeInfoText));
  EXPECT_EQ(Race().prizeInfoText->GetComponent<Text>()->text, "+ $8000");
  EXPECT_TRUE(Shown(Race().moneyGot));
  if (HasWallet()) {
    EXPECT_EQ(Money(), money + 8000);
  }

  // The car rolls back over the line while the result is up: the race does not finish a second time.
  const double finishedAt = W().GameTime();
  // Completes the finishing entry, so that each PlayerPass below starts from outside the zone.
  h.Leave("gol", "tag:zona_racha");
  for (int i = 0; i < 2; ++i) {
    MarkLog();
    PlayerPass();
    EXPECT_EQ(LogSinceMark(), std::vector<std::string>{});
  }
  EXPECT_EQ(CounterText(), "Voce Ganhou");
  if (HasWallet()) {
    EXPECT_EQ(Money(), money + 8000);
  }

  // An ObjectRef turns false when its object is destroyed, which makes the removal testable
  // without touching a dead pointer.
  ObjectRef opp = Opponent();
  // The passes above may have used up game time. Subtracting it puts this check at 1.2 s after the
  // finish, and the next run of 0.2 s puts the following one at 1.4 s, on either side of the 1.3 s
  // at which the race clears.
  h.RunFor(1.2 - (W().GameTime() - finishedAt));
  EXPECT_TRUE(opp) << "still racing until the result has been up 1.3 s";
  h.RunFor(0.2);
  EXPECT_FALSE(opp);
  EXPECT_EQ(W().FindWithTag("AI Car"), nullptr);
  StartRaceScript& r = Race();
  EXPECT_FALSE(Shown(r.Counter));
  EXPECT_FALSE(Shown(r.lapVisor));
  EXPECT_FALSE(Shown(r.prizeInfoText));
  EXPECT_FALSE(Shown(r.moneyGot));
  EXPECT_FALSE(r.raceStarted);
  EXPECT_FALSE(r.raceAlreadyFinished);
  EXPECT_FALSE(r.circuitStart);
  EXPECT_EQ(r.lapNumber, 0);
  EXPECT_EQ(r.counterTime, 3);
  EXPECT_EQ(CounterText(), "");
  if (Button* pause = r.pauseMenu.Get()) {
    EXPECT_TRUE(pause->interactable);
  }
  // The player's car keeps its own settings and is free.
  EXPECT_FALSE(Player().GetComponent<RigidBody>()->kinematic);
}

TEST_F(RaceTest, OpponentFinishingFirstTurnsThePlayersFinishIntoALoss) {
  int money = HasWallet() ? Money() : 0;
  Offer();
  AcceptAndWaitForGrid();
  WaitForStart();
  GameObject* opp = Opponent();
  ASSERT_NE(opp, nullptr);
  // The raw pointer is usable only while this reference is true, so the reference is checked
  // before opp is used again late in the test.
  ObjectRef oppRef = opp;
  auto* tracker = opp->GetComponentInChildren<StartRaceScriptAI>();
  ASSERT_NE(tracker, nullptr);

  // As with the player, the first pass crosses the start line. Three passes leave the race open
  // and the fourth entry ends it for the opponent.
  for (int i = 1; i <= 3; ++i) {
    MarkLog();
    OpponentPass();
    EXPECT_TRUE(Logged("RachaZone"));
    EXPECT_TRUE(Logged("lapRaceAI: " + std::to_string(i)));
    EXPECT_FALSE(Race().raceAlreadyFinished);
  }
  MarkLog();
  h.Enter("tag:LapDetector", "tag:zona_racha");
  EXPECT_TRUE(Logged("Carro B finalizou a prova"));
  EXPECT_TRUE(Race().raceAlreadyFinished);
  EXPECT_FALSE(tracker->raceStarted);
  // The raised drag slows the opponent down after its finish, and it must still be in force
  // shortly before the car is removed.
  EXPECT_FLOAT_EQ(opp->GetComponent<RigidBody>()->drag, 1.5f);
  double finishedAt = W().GameTime();
  // The opponent's finish does not end the race for the player.
  EXPECT_TRUE(Race().raceStarted);
  EXPECT_FALSE(Shown(Race().Counter));

  h.RunFor(2.9);
  ASSERT_TRUE(oppRef);
  EXPECT_FLOAT_EQ(opp->GetComponent<RigidBody>()->drag, 1.5f);
  while (oppRef && W().GameTime() < finishedAt + 5) h.Step();
  // The opponent goes 3.3 s after its own finish, within three frames. The loop's limit of 5 s
  // only keeps a car that never goes from hanging the test.
  EXPECT_NEAR(W().GameTime() - finishedAt, 3.3, 3.0 / 60);

  // The opponent is gone by now, but raceAlreadyFinished remembers its finish and turns the
  // player's own finish into a loss.
  for (int i = 0; i < 3; ++i) PlayerPass();
  h.Enter("gol", "tag:zona_racha");
  EXPECT_EQ(CounterText(), "Voce Perdeu");
  EXPECT_EQ(Race().counterText->color, Color::Red());
  EXPECT_EQ(Race().counterText->fontSize, 190);
  EXPECT_EQ(Race().prizeInfoText->GetComponent<Text>()->text, "+ $1000");
  if (HasWallet()) {
    EXPECT_EQ(Money(), money + 1000);
  }
  h.RunFor(1.4);
  EXPECT_FALSE(Race().raceStarted);
  EXPECT_FALSE(Race().raceAlreadyFinished);
}

TEST_F(RaceTest, OnlineResultShowsThePrizeRecordsTheScoreAndLeaves) {
  struct Case {
    bool win;
    const char* log;
    const char* text;
    Color colour;
    int prize;
    int score;
  };
  // Both cases run in one world, the second in the scene the first one reloaded. The stored score
  // is that of the latest race and not a sum: after 100 for the win, the loss leaves 25, not 125.
  for (const Case& c : {Case{true, "Passou aquiiiii ganhador", "Voce Ganhou", Color::Green(), 8000, 100},
                        Case{false, "Passou aquiiiii looseeeer", "Voce Perdeu", Color::Red(), 1000, 25}}) {
    SCOPED_TRACE(c.text);
    int money = HasWallet() ? Money() : 0;
    uint64_t loads = W().SceneLoads();
    MarkLog();
    // Called without a grid or an opponent, so the online result has to work without a street race
    // having been set up.
    Race().OnlineRaceFinished(c.win);
    EXPECT_TRUE(Logged(c.log));
    EXPECT_EQ(CounterText(), c.text);
    EXPECT_EQ(Race().counterText->color, c.colour);
    EXPECT_EQ(Race().counterText->fontSize, 190);
    EXPECT_FALSE(Race().raceAlreadyFinished);
    if (HasWallet()) {
      EXPECT_EQ(Money(), money + c.prize);
    }
    h.Cmd("expect pref int _SCORE " + std::to_string(c.score));
    h.RunFor(1.4);
    EXPECT_FALSE(Shown(Race().Counter));
    h.RunFor(1.5);
    // 3 s after the result the fade out starts and ends in a reload of the scene.
    for (int i = 0; i < 60 * 6 && W().SceneLoads() == loads; ++i) h.Step();
    EXPECT_EQ(W().SceneLoads(), loads + 1);
    // Gives the reloaded scene time to start before the next case uses it. Race() looks the script
    // up on every call, so no reference from the old scene is carried over.
    h.RunFor(0.5);
  }
}

TEST_F(RaceTest, AnOrdinaryRaceLeavesTheOnlineSideAlone) {
  auto* net = W().GetInstance<NetworkControllerScript>();
  ASSERT_NE(net, nullptr);
  uint64_t loads = W().SceneLoads();
  // The grid and the finish are called directly, without fade or countdown, to compare the same
  // two steps with the bot race in the next test.
  Race().OrganizeCarsforRace();
  EXPECT_FALSE(Shown(net->HUDPlayerNames));
  Race().RaceFinished();
  h.RunFor(4.0);
  EXPECT_EQ(W().SceneLoads(), loads);
  // The key must be absent altogether; a stored 0 would also fail.
  EXPECT_FALSE(W().Store().Has("_SCORE"));
}

TEST_F(RaceTest, TheBotRaceShowsNamesAndEndsTheOnlineGameWithItsScore) {
  auto* net = W().GetInstance<NetworkControllerScript>();
  ASSERT_NE(net, nullptr);
  // This flag is what sets the test apart from the ordinary race: with it, the same calls show the
  // names, store a score and reload the scene.
  net->RaceStarted = true;
  net->username = "zeca";
  uint64_t loads = W().SceneLoads();
  Race().OrganizeCarsforRace();
  EXPECT_TRUE(Shown(net->HUDPlayerNames));
  EXPECT_EQ(net->playerName01->text, "zeca");
  EXPECT_EQ(net->playerName01->color, Color::Green());
  std::string rival = net->playerName02->text;
  EXPECT_FALSE(rival.empty());
  // Only lower-case letters are refused, so digits and signs may appear. The cast matters because
  // islower is undefined for negative char values, which bytes outside ASCII can have.
  for (char ch : rival) EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << rival;
  EXPECT_EQ(net->playerName02->color, Color::Red());

  // The loss has to be set before the finish, because RaceFinished is what shows the result and
  // stores the score for it.
  Race().YouLoose();
  Race().RaceFinished();
  EXPECT_EQ(CounterText(), "Voce Perdeu");
  h.Cmd("expect pref int _SCORE 25");
  EXPECT_FALSE(Shown(net->HUDPlayerNames));
  for (int i = 0; i < 60 * 6 && W().SceneLoads() == loads; ++i) h.Step();
  EXPECT_EQ(W().SceneLoads(), loads + 1);
}

TEST_F(RaceTest, BotNicknamesAllComeUpAboutEquallyOften) {
  auto* names = W().GetInstance<GenerateRandomName>();
  ASSERT_NE(names, nullptr);
  std::map<std::string, int> counts;
  // With 26 names, 2600 draws give about 100 each with a standard deviation near 10. The limits of
  // 50 and 150 lie about five deviations away, so an even draw practically never fails, while a
  // name favoured or neglected by half does.
  for (int i = 0; i < 2600; ++i) {
    std::string n = names->GenerateName();
    EXPECT_EQ(names->nameGenerated, n);
    ++counts[n];
  }
  EXPECT_EQ(counts.size(), 26u);
  for (const auto& [name, n] : counts) {
    EXPECT_GT(n, 50) << name;
    EXPECT_LT(n, 150) << name;
  }
  // Spot checks that these two spellings are among the 26, which the count alone would not show.
  EXPECT_EQ(counts.count("Tavo2003"), 1u);
  EXPECT_EQ(counts.count("Perdeeeeeu"), 1u);
}

}  // namespace
}  // namespace g22::test

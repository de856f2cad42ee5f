// A headless game for the street race tests: the real scene, one second after it has started.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Log.h"
#include "engine/Render.h"
#include "engine/Ui.h"
#include "game/online/NetworkControllerScript.h"
#include "game/race/StartRaceScript.h"
#include "game/race/StartRaceScriptAI.h"
#include "physics/AIDriver.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"
#include "support/GameHarness.h"

namespace g22::test {

class RaceTest : public ::testing::Test {
 protected:
  RaceTest() { h.RunFor(1.0); }

  World& W() { return h.W(); }
  StartRaceScript& Race() {
    auto* r = W().GetInstance<StartRaceScript>();
    EXPECT_NE(r, nullptr);
    return *r;
  }
  GameObject& Player() {
    GameObject* p = Race().PlayerCar();
    EXPECT_NE(p, nullptr);
    return *p;
  }
  GameObject* Opponent() { return Race().MyOponent.Get(); }
  std::string CounterText() { return Race().counterText->text; }
  std::string LapText() { return Race().lapCount->text; }
  bool Shown(const ObjectRef& o) { return o && o->ActiveSelf(); }

  void MarkLog() { logMark = W().GetLog().Count(); }
  std::vector<std::string> LogSinceMark() { return W().GetLog().LinesSince(logMark); }
  bool Logged(const std::string& line) {
    auto lines = LogSinceMark();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The wallet of the shop, when the shop is part of the scene.
  bool HasWallet() { return W().GetInstanceByName("BuyPartScript") != nullptr; }
  int Money() { return static_cast<int>(h.Num("BuyPartScript.money")); }
  // How many sounds the sound-effects component's source has played, or -1 without one.
  int BeepCount() {
    if (W().GetInstanceByName("SFXScript") == nullptr) return -1;
    auto* source = dynamic_cast<AudioSource*>(h.Read("SFXScript.audioEngine").AsComponent().GetBase());
    return source != nullptr ? source->PlayCount() : -1;
  }

  void Offer() { h.Enter("gol", "tag:zona_racha"); }
  // Accepts the offer and runs frames until the grid is set (the fade plus one second).
  void AcceptAndWaitForGrid() {
    h.Press("IWannaRacha");
    for (int i = 0; i < 60 * 8 && !Race().raceStarted; ++i) h.Step();
    ASSERT_TRUE(Race().raceStarted);
  }
  void WaitForStart() {
    for (int i = 0; i < 60 * 6 && CounterText() != "Já !"; ++i) h.Step();
    ASSERT_EQ(CounterText(), "Já !");
    h.RunFor(0.55);  // the countdown panel goes away
  }
  // One pass of the player's car through the race zone, from outside it.
  void PlayerPass() {
    h.Enter("gol", "tag:zona_racha");
    h.Leave("gol", "tag:zona_racha");
  }
  void OpponentPass() {
    h.Enter("tag:LapDetector", "tag:zona_racha");
    h.Leave("tag:LapDetector", "tag:zona_racha");
  }

  GameHarness h;
  size_t logMark = 0;
};

}  // namespace g22::test

// Shared set-up of the game shell tests: the real scene a little after start, and short ways to read it.
#pragma once

#include <string>

#include "engine/AudioSource.h"
#include "game/garage/CarChoose.h"
#include "game/shell/AudioController.h"
#include "game/shell/GameController.h"
#include "support/GameHarness.h"

namespace g22::test {

class ShellTest : public ::testing::Test {
 protected:
  GameHarness h;

  void SetUp() override { h.RunFor(0.5); }

  GameObject& Object(const std::string& name) {
    GameObject* o = h.W().FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  bool Shown(const std::string& name) { return Object(name).ActiveSelf(); }

  GameController& Game() { return *h.W().GetInstance<GameController>(); }
  AudioSource& Music() { return *h.W().GetInstance<AudioController>()->audioEngine.Get(); }

  // The sound child of the car being driven.
  GameObject& CarSound() {
    GameObject* car = FindCurrentCar(h.W());
    EXPECT_NE(car, nullptr);
    GameObject* sound = car->Child(GameController::kCarSoundChild);
    EXPECT_NE(sound, nullptr);
    return *sound;
  }
};

}  // namespace g22::test

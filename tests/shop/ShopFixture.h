// Shared set-up of the shop tests: the real game scene, the dealership and mechanic panels opened directly.
#pragma once

#include <string>

#include "engine/PrefStore.h"
#include "game/shop/ADSController.h"
#include "services/ads/SimulatedAdNetwork.h"
#include "support/GameHarness.h"

namespace g22::test {

class ShopTest : public ::testing::Test {
 protected:
  GameHarness h;

  // Past the equipped-car call at 0.5 s and the first video load.
  void SetUp() override { h.RunFor(1.5); }

  // A run of the game that starts with `money` in the wallet (0 reads as the fresh-install amount).
  void RestartWithMoney(int money) {
    h.Store().SetInt("MONEY", money);
    h.Restart();
    h.RunFor(1.5);
  }

  GameObject& Object(const std::string& name) {
    GameObject* o = h.W().FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  void Show(const std::string& name, bool shown) { Object(name).SetActive(shown); }

  void OpenDealership() {
    Show("showCarsPanel", true);
    h.Step(2);
  }
  // The mechanic panel with one row of level buttons ("buttonsMotor", "buttonsTurbo", ...).
  void OpenPartButtons(const std::string& row) {
    Show("showMecaninaPanel", true);
    Show(row, true);
    h.Step(2);
  }

  SimulatedAdNetwork& Ads() {
    auto* n = dynamic_cast<SimulatedAdNetwork*>(h.W().GetService<AdNetwork>());
    EXPECT_NE(n, nullptr);
    return *n;
  }
  ADSController& AdsController() { return *h.W().GetInstance<ADSController>(); }

  int Money() { return static_cast<int>(h.Num("BuyPartScript.money")); }
  bool Active(const std::string& name) { return Object(name).ActiveInHierarchy(); }
};

}  // namespace g22::test

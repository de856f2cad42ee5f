#include "scene/shell/PhoneActions.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/shell/GameController.h"
#include "game/shop/BuyPartScript.h"

namespace g22 {

namespace {

bool Shown(const ObjectRef& o) { return o && o->ActiveInHierarchy(); }

// Back: on the street in and out of the pause menu; in the garage from the innermost panel shown to the one
// it was opened from. The garage's main panel is the root, where the desktop leaves quitting to the quit
// button (a phone's system puts the game away on its own).
void Back(World& w) {
  GameController* g = w.GetInstance<GameController>();
  if (g == nullptr) return;
  if (!g->onGarage) {
    g->PauseGame();
    return;
  }
  const ObjectRef* subPanels[] = {&g->buttonsMotor, &g->buttonsCambio, &g->buttonsSuspension,
                                  &g->buttonsTurbo, &g->buttonsNOS,    &g->buttonsWheels};
  for (const ObjectRef* panel : subPanels) {
    if (Shown(*panel)) {
      g->BackToMecanincaMenu();
      return;
    }
  }
  if (Shown(g->showCarsPanel) || Shown(g->showMecaninaPanel) || Shown(g->showPinturaPanel)) g->ShowMainPanel();
}

// Sent to the background the game may never come back: the wallet is saved as on quitting, and a drive is
// paused so the player returns to the pause menu rather than to a car that drove on without them.
void Background(World& w) {
  if (auto* wallet = w.GetInstance<BuyPartScript>()) wallet->SaveMoney();
  GameController* g = w.GetInstance<GameController>();
  if (g != nullptr && !g->onGarage && !g->isPaused) g->PauseGame();
}

}  // namespace

void BindPhoneActions(World& world) {
  world.GetInput().BindAction("Back", [&world] { Back(world); });
  world.GetInput().BindAction("Background", [&world] { Background(world); });
}

}  // namespace g22

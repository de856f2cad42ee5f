/*
 * Turns a car's entry and exit at the trigger into showing and hiding the garage button through
 * GameController; other objects are ignored by tag, and entry offers nothing while already in the
 * garage.
 */
#include "game/shell/Concessionaria.h"

#include "engine/World.h"
#include "game/shell/GameController.h"

namespace g22 {

void Concessionaria::OnTriggerEnter(GameObject& other) {
  if (!other.CompareTag("Cars")) return;
  auto* game = GetWorld().GetInstance<GameController>();
  if (game != nullptr && !game->onGarage) game->ShowGarageOption();
}

void Concessionaria::OnTriggerExit(GameObject& other) {
  if (!other.CompareTag("Cars")) return;
  if (auto* game = GetWorld().GetInstance<GameController>()) game->DisableGarageOption();
}

G22_REFLECT(Concessionaria) {}

}  // namespace g22

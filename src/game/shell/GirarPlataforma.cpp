/*
 * Scales the turn by the step's time, so a full circle takes 72 game seconds.
 */
#include "game/shell/GirarPlataforma.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

void GirarPlataforma::FixedUpdate() { Object().RotateLocal({0, kDegreesPerSecond * GetWorld().DeltaTime(), 0}); }

G22_REFLECT(GirarPlataforma) {}

}  // namespace g22

// The game's one scene, built in code from one builder per area.
#pragma once

#include "engine/World.h"

namespace g22 {

void BuildGameScene(World& world);

}  // namespace g22

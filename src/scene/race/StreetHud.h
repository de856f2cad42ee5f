// The driver's screen on the street: speed, gear and nitrous, the race's lap time and order, the lap times at
// the result, and the city map (race/StreetHud.cpp).
#pragma once

#include "engine/World.h"

namespace g22 {

class StartRaceScript;

void BuildStreetHud(World& w, StartRaceScript& race);

}  // namespace g22

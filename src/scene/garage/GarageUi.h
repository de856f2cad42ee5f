// The garage UI's wiring that needs components of other areas.
#pragma once

namespace g22 {

class World;

// Connects the six rows of level buttons to the part purchase (CustomizeCar): each button passes its part name
// and then its level or wheel option. Call once CustomizeCar exists in the world.
void WireLevelButtons(World& world);

}  // namespace g22

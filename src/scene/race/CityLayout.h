// Where the city's roads run: the one place the race, the scenery and the walls take them from.
#pragma once

#include <string>

#include "engine/Math.h"

namespace g22 {

class World;

namespace city {

// The circuit is a rectangle of roads around the city's central blocks, driven anticlockwise seen from
// above; the start and finish line crosses the south road at x = 0. A cross street runs through the middle.
constexpr float kHalfLength = 90.0f;  // x extent of the loop's centre line
constexpr float kHalfWidth = 60.0f;   // z extent
constexpr float kRoadWidth = 12.0f;
constexpr float kPavement = 5.0f;  // the pavement outside the loop
constexpr float kPavementTop = 0.06f;
constexpr float kKerbHeight = 0.1f;

// The street furniture over the bare roads and blocks: pavements, kerbs, lane markings, street lights, trees and
// barriers. Only looks: nothing here is solid.
void DressCity(World& w);

// The model of a block of the given size in one of the city's building styles (0 offices, 1 brick, 2 painted
// shops and flats); the block is drawn as a unit model scaled to its size.
std::string BuildingMesh(int style, Vec3 size);

}  // namespace city
}  // namespace g22

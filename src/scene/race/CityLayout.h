// The city's drivable area in one place: the ground, the roads (flat rectangles on it) and the walls round the
// edge of the world. The city's builder, its collision and the car recovery read it; so may its drawing.
#pragma once

#include <array>
#include <string>

#include "engine/Math.h"

namespace g22 {
class World;
}  // namespace g22

namespace g22::city {

// A road's rectangle on the ground, x0 < x1 and z0 < z1; it runs along its longer side.
struct Road {
  const char* name;
  float x0, z0, x1, z1;
};

// The circuit is a rectangle of roads around the central blocks, driven anticlockwise seen from above; the
// start and finish line crosses the south road at x = 0.
inline constexpr float kHalfLength = 90.0f;  // x extent of the loop's centre line
inline constexpr float kHalfWidth = 60.0f;   // z extent
inline constexpr float kRoadWidth = 12.0f;

// The race zone starts at the start line, across the south road, and runs on eastwards deep enough for a car
// arriving at speed to stop inside it while the race is offered.
inline constexpr float kStartLineX = -10.0f;
inline constexpr float kRaceZoneDepth = 50.0f;

// The ground's top face is at y = 0 and ends at these half extents, where the walls stand.
inline constexpr float kGroundHalfX = 210.0f;
inline constexpr float kGroundHalfZ = 160.0f;
inline constexpr float kWallHeight = 3.0f;
inline constexpr float kWallThickness = 2.0f;

namespace detail {
inline constexpr float kHalfRoad = kRoadWidth / 2;
inline constexpr float kLoopX = kHalfLength + kHalfRoad;  // outer edge of the loop's east and west roads
inline constexpr float kLoopZ = kHalfWidth + kHalfRoad;
// The avenues out of town end short of the walls, on grass.
inline constexpr float kAvenueEndX = kGroundHalfX - 14.0f;
inline constexpr float kAvenueEndZ = kGroundHalfZ - 14.0f;
}  // namespace detail

inline constexpr std::array<Road, 9> kRoads{{
    {"RoadSouth", -detail::kLoopX, -kHalfWidth - detail::kHalfRoad, detail::kLoopX, -kHalfWidth + detail::kHalfRoad},
    {"RoadNorth", -detail::kLoopX, kHalfWidth - detail::kHalfRoad, detail::kLoopX, kHalfWidth + detail::kHalfRoad},
    {"RoadEast", kHalfLength - detail::kHalfRoad, -detail::kLoopZ, kHalfLength + detail::kHalfRoad, detail::kLoopZ},
    {"RoadWest", -kHalfLength - detail::kHalfRoad, -detail::kLoopZ, -kHalfLength + detail::kHalfRoad, detail::kLoopZ},
    // A cross street through the middle, outside the race line.
    {"RoadCentre", -kHalfLength + detail::kHalfRoad, -detail::kHalfRoad, kHalfLength - detail::kHalfRoad,
     detail::kHalfRoad},
    // The four avenues out of town, one to each side.
    {"AvenueEast", detail::kLoopX, -detail::kHalfRoad, detail::kAvenueEndX, detail::kHalfRoad},
    {"AvenueWest", -detail::kAvenueEndX, -detail::kHalfRoad, -detail::kLoopX, detail::kHalfRoad},
    {"AvenueNorth", -detail::kHalfRoad, detail::kLoopZ, detail::kHalfRoad, detail::kAvenueEndZ},
    {"AvenueSouth", -detail::kHalfRoad, -detail::kAvenueEndZ, detail::kHalfRoad, -detail::kLoopZ},
}};

// The pavement round the outside of the loop: its width and the height of its top (a kerb stands higher).
inline constexpr float kPavement = 5.0f;
inline constexpr float kPavementTop = 0.06f;

// The avenues' far ends, where a road of the city stops: a kerb marks each one.
inline constexpr std::array<const char*, 4> kDeadEnds{{"AvenueEast", "AvenueWest", "AvenueNorth", "AvenueSouth"}};

// The street furniture over the bare roads and blocks: pavements, kerbs, lane markings, street lights, trees and
// barriers, laid out from the table above. Only looks: nothing here is solid.
void DressCity(World& w);

// The model of a block of the given size in one of the city's building styles (0 offices, 1 brick, 2 painted
// shops and flats); the block is drawn as a unit model scaled to its size.
std::string BuildingMesh(int style, Vec3 size);

}  // namespace g22::city

// The procedural mesh library: boxes, cylinders, the wheel options, the 22 car bodies and the cars' drop shadow.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"

namespace g22::app {

// One corner of a triangle. `paint` is its material: 0 keeps `color`, 1 takes the renderer's colour (the body
// paint, with a clear coat on a car), 2 glass, 3 a lamp that lights itself, 4 polished metal, 5 a lamp that glows in
// the renderer's colour.
struct MeshVertex {
  float px, py, pz;
  float nx, ny, nz;
  float r, g, b;
  float paint;
};

struct MeshData {
  std::vector<MeshVertex> vertices;  // triangle list
};

// One corner of the drop shadow laid under a car, in the footprint's unit space (x across, z along, both -1..1):
// the renderer stretches (x, z) to the car's half width and half length, then pushes the corner `grow` metres
// out along the outline's normal (nx, nz), so the soft rim is equally wide all round whatever the car's size.
struct ShadowVertex {
  float x, z;
  float nx, nz;
  float grow;
  float shade;  // what the shadow leaves of the light below it: darkest in the middle, 1 (none) at the rim
};

// The drop shadow as a triangle list: a rounded rectangle, wound counter-clockwise seen from above.
std::vector<ShadowVertex> BuildShadowMesh();

// Builds the named mesh; unknown names give a unit box (so nothing in the world goes invisible).
MeshData BuildMesh(const std::string& name);

// A car model's size and where its wheels go (metres: the front axle's z ahead of the middle, the rear one's
// behind it, wheel x either side).
struct CarSize {
  float length, width, frontAxle, rearAxle, wheelX;
};
CarSize CarSizeOf(const std::string& key);

// The car keys the library has a model for, in the game's order.
const std::vector<std::string>& CarKeys();

}  // namespace g22::app

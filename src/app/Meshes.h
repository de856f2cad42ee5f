// The procedural mesh library: boxes, cylinders, the wheel options and the 22 car bodies, built in code.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"

namespace g22::app {

// One corner of a flat-shaded triangle; `paint` 1 takes the renderer's colour, 0 keeps `color`.
struct MeshVertex {
  float px, py, pz;
  float nx, ny, nz;
  float r, g, b;
  float paint;
};

struct MeshData {
  std::vector<MeshVertex> vertices;  // triangle list
};

// Builds the named mesh; unknown names give a unit box (so nothing in the world goes invisible).
MeshData BuildMesh(const std::string& name);

// The car keys the library has a model for, in the game's order.
const std::vector<std::string>& CarKeys();

}  // namespace g22::app

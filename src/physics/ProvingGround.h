// A flat proving ground and a plain test car, for the physics tests and the driving benchmarks.
#pragma once

#include <string>

#include "engine/World.h"

namespace g22 {

class VehicleController;

namespace proving {

// A flat square whose top face is at y = 0, `size` metres on a side, centred on the origin. It is laid in slabs
// of at most 500 m: wheel rays against one huge box lose precision.
GameObject& BuildFlatGround(World& world, float size = 1000.0f);
// A flat strip `width` wide along +z from z = 0 to z = `length`, for top-speed runs.
GameObject& BuildStraight(World& world, float length, float width = 60.0f);

struct CarDefinition {
  std::string name = "car";
  Vec3 position;
  float maxSpeed = 165.0f;
  float torque = 2000.0f;
  float mass = 1200.0f;
  int totalGears = 5;
};
// A car body (rigid body, one chassis box, vehicle controller driven by its inputs) standing on the ground.
GameObject& BuildCar(World& world, const CarDefinition& definition);

}  // namespace proving
}  // namespace g22

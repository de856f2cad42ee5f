/*
 * Lays flat ground out of static boxes and puts together a drivable car on request. AddSlabs tiles
 * a rectangle with colliders parented to one ground object, and BuildCar returns a car that moves
 * by whatever the caller writes into its controller's `input`.
 */
#include "physics/ProvingGround.h"

#include <algorithm>
#include <cmath>

#include "physics/Colliders.h"
#include "physics/VehicleController.h"

namespace g22::proving {

namespace {

constexpr float kSlab = 500.0f;

// Each side is split into the fewest equal slabs no longer than kSlab: 1050 m gives ceil(2.1) = 3
// slabs of 350 m.
void AddSlabs(World& world, GameObject& ground, float x0, float x1, float z0, float z1) {
  int nx = std::max(1, static_cast<int>(std::ceil((x1 - x0) / kSlab)));
  int nz = std::max(1, static_cast<int>(std::ceil((z1 - z0) / kSlab)));
  float sx = (x1 - x0) / nx, sz = (z1 - z0) / nz;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < nz; ++j) {
      GameObject& slab = world.CreateObject("slab", &ground);
      slab.SetLocalPosition({x0 + sx * (i + 0.5f), -0.5f, z0 + sz * (j + 0.5f)});
      slab.AddComponent<BoxCollider>().size = {sx, 1.0f, sz};
    }
  }
}

}  // namespace

GameObject& BuildFlatGround(World& world, float size) {
  GameObject& ground = world.CreateObject("ground");
  AddSlabs(world, ground, -size * 0.5f, size * 0.5f, -size * 0.5f, size * 0.5f);
  return ground;
}

GameObject& BuildStraight(World& world, float length, float width) {
  GameObject& ground = world.CreateObject("straight");
  // The strip begins 50 m behind the origin, so a car placed at z = 0 has ground under its rear
  // wheels.
  AddSlabs(world, ground, -width * 0.5f, width * 0.5f, -50.0f, length);
  return ground;
}

GameObject& BuildCar(World& world, const CarDefinition& definition) {
  GameObject& car = world.CreateObject(definition.name);
  car.SetWorldPosition(definition.position + Vec3{0, 0.15f, 0});
  auto& chassis = car.AddComponent<BoxCollider>();
  chassis.size = {1.8f, 1.0f, 4.2f};
  // The box spans 0.45 to 1.45 m above the car's origin, clear of the road.
  chassis.center = {0, 0.95f, 0};
  auto& body = car.AddComponent<RigidBody>();
  body.mass = definition.mass;
  auto& vehicle = car.AddComponent<VehicleController>();
  vehicle.maxSpeed = definition.maxSpeed;
  vehicle.engineTorque = definition.torque;
  vehicle.totalGears = definition.totalGears;
  // For this driver TakeDriverInput leaves `input` alone, so values set by the caller survive the
  // step.
  vehicle.driver = Driver::AI;
  return car;
}

}  // namespace g22::proving

// Shared facts of the garage areas' builders: where things stand and what the garage's manager object is called.
#pragma once

#include <array>
#include <string_view>

#include "engine/Material.h"
#include "engine/Math.h"
#include "physics/VehicleController.h"

namespace g22 {

class GameObject;
class World;

// The object that carries the car choice, the paint, the stats board and the level buttons.
inline constexpr const char* kGarageManager = "GarageManager";
// Where a chosen car is put on the street (pointZero), on the south road west of the race zone.
inline constexpr Vec3 kStreetSpot{-60.0f, 0.02f, -60.0f};
// The garage stands apart from the city; its turntable's top is where the mock-ups are shown.
inline constexpr Vec3 kGarageOrigin{0.0f, 0.0f, 400.0f};
inline constexpr Vec3 kGaragePlatformTop{0.0f, 0.3f, 400.0f};
// Wheel models per holder; the wheel row of the mechanic panel offers each of them.
inline constexpr int kWheelModels = 4;

// One car of the catalog as the garage builds its drivable cars: named by its key, body as child 0, wheel group
// with the four holders as child 1, lights as child 2, sound as child 3; vehicle controller, tuning and wheel
// components set up with the car's stock mechanics. Tagged "Cars" only for the player's driver. Left active;
// null for a key outside the catalog. Networked car templates use it with Driver::Remote and no mock-up.
GameObject* BuildCarObject(World& w, std::string_view key, Driver driver, bool isOfflineMode, Material& paint);

// Where a car model's four wheels sit (metres from its middle; front left, front right, rear left, rear right), as
// its body is drawn with them in its arches; a key outside the catalog gets the gol's.
std::array<Vec3, 4> WheelCornersOf(std::string_view key);

}  // namespace g22

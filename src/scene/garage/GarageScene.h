// Shared facts of the garage areas' builders: where things stand and what the garage's manager object is called.
#pragma once

#include "engine/Math.h"

namespace g22 {

// The object that carries the car choice, the paint, the stats board and the level buttons.
inline constexpr const char* kGarageManager = "GarageManager";
// Where a chosen car is put on the street (pointZero), on the south road west of the race zone.
inline constexpr Vec3 kStreetSpot{-60.0f, 0.02f, -60.0f};
// The garage stands apart from the city; its turntable's top is where the mock-ups are shown.
inline constexpr Vec3 kGarageOrigin{0.0f, 0.0f, 400.0f};
inline constexpr Vec3 kGaragePlatformTop{0.0f, 0.3f, 400.0f};
// Wheel models per holder; the wheel row of the mechanic panel offers each of them.
inline constexpr int kWheelModels = 4;

}  // namespace g22

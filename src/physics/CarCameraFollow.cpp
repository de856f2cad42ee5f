#include "physics/CarCameraFollow.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/VehicleController.h"

namespace g22 {

G22_REFLECT(CarCameraFollow) {
  t.Field("distance", &CarCameraFollow::distance);
  t.Field("height", &CarCameraFollow::height);
}

void CarCameraFollow::OnEnable() { Place(1.0f); }

void CarCameraFollow::Update() {
  // Real time, so the camera still follows smoothly while the game is paused at 3 % speed.
  float dt = GetWorld().UnscaledDeltaTime();
  Place(1.0f - std::exp(-followRate * dt));
}

void CarCameraFollow::Place(float blend) {
  VehicleController* car = VehicleCustomization::ActivePlayerVehicle(GetWorld());
  if (car == nullptr || !car->Object().ActiveInHierarchy()) return;
  GameObject& target = car->Object();
  Vec3 forward = target.Forward();
  forward.y = 0;
  forward = forward.Length() > 1e-3f ? forward.Normalized() : Vec3::Forward();
  Vec3 base = target.WorldPosition();
  // A car put somewhere else (the race grid, a new car) gets the camera at once, not after a long glide.
  if (!hasTarget_ || (base - lastTarget_).Length() > 15.0f) blend = 1.0f;
  lastTarget_ = base;
  hasTarget_ = true;
  Vec3 wanted = base - forward * distance + Vec3{0, height, 0};
  GameObject& self = Object();
  self.SetWorldPosition(Lerp(self.WorldPosition(), wanted, blend));
  self.LookAt(base + Vec3{0, lookHeight, 0});
}

}  // namespace g22

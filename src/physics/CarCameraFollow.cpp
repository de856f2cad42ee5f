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
  // Only the direction the camera looks from lags behind the car's heading, so turns swing it round smoothly;
  // its distance never grows with speed, so the car stays the same size on screen however fast it goes.
  Vec3 h = Lerp(heading_, forward, blend);
  heading_ = h.Length() > 1e-3f ? h.Normalized() : forward;
  GameObject& self = Object();
  self.SetWorldPosition(base - heading_ * distance + Vec3{0, height, 0});
  self.LookAt(base + Vec3{0, lookHeight, 0});
}

}  // namespace g22

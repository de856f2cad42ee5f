// The street camera of the vehicle package: it trails the active player vehicle, looking over its roof.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace g22 {

class CarCameraFollow : public Component {
  G22_COMPONENT(CarCameraFollow)
  float distance = 6.5f;    // behind the car, metres
  float height = 2.4f;      // above the car's origin
  float lookHeight = 0.9f;  // the point looked at, above the car's origin
  float followRate = 6.0f;  // how fast the camera catches up, per second

  void OnEnable() override;
  void Update() override;

 private:
  void Place(float blend);
  Vec3 lastTarget_;
  Vec3 heading_ = Vec3::Forward();  // flat direction the camera looks along, following the car's
  bool hasTarget_ = false;
};

}  // namespace g22

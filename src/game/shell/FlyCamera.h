// Free-fly camera: the mouse looks around (pitch held within straight up and down), the movement axes move it.
#pragma once

#include "engine/Component.h"

namespace g22 {

class FlyCamera : public Component {
  G22_COMPONENT(FlyCamera)

  static constexpr float kPitchLimit = 90.0f;

  float lookSpeed = 15.0f;
  float moveSpeed = 15.0f;
  float rotationX = 0.0f;
  float rotationY = 0.0f;

  void Update() override;
};

}  // namespace g22

// Moves its object with the arrow keys or W/A/S/D at a steady speed.
#pragma once

#include "engine/Component.h"

namespace g22 {

class MovePlayer : public Component {
  G22_COMPONENT(MovePlayer)

  float mSpeed = 5.0f;

  void Update() override;
};

}  // namespace g22

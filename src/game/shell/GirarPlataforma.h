// Turns the garage's display platform slowly about its own vertical axis, in game time.
#pragma once

#include "engine/Component.h"

namespace g22 {

class GirarPlataforma : public Component {
  G22_COMPONENT(GirarPlataforma)

  static constexpr float kDegreesPerSecond = 5.0f;

  void FixedUpdate() override;
};

}  // namespace g22

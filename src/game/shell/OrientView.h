// Turns its object about the vertical axis with the mouse.
#pragma once

#include "engine/Component.h"

namespace g22 {

class OrientView : public Component {
  G22_COMPONENT(OrientView)

  float mSpeed = 90.0f;

  void Update() override;
};

}  // namespace g22

// Keeps its object facing the main camera.
#pragma once

#include "engine/Component.h"

namespace g22 {

class LookAtCam : public Component {
  G22_COMPONENT(LookAtCam)

  void Update() override;
};

}  // namespace g22

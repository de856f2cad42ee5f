// A scene component of the car sound set-up, kept for the scene; it has no state and does nothing.
#pragma once

#include "engine/Component.h"

namespace g22 {

class SoundCustomization : public Component {
  G22_COMPONENT(SoundCustomization)

  void Start() override {}
  void Update() override {}
};

}  // namespace g22

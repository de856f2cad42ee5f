// The car's engine sound: the idle loop on the car's own audio source, pitched with the engine's revs.
#pragma once

#include "engine/Component.h"

namespace g22 {

class EngineSound : public Component {
  G22_COMPONENT(EngineSound)
  float idlePitch = 0.7f;
  float revsPerPitch = 5200.0f;  // engine revs that raise the pitch by one

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

}  // namespace g22

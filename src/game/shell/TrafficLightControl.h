// Switches the traffic lights of two crossing directions in turn, with both on yellow between green phases.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Sequence.h"
#include "game/shell/lightBox.h"

namespace g22 {

class TrafficLightControl : public Component {
  G22_COMPONENT(TrafficLightControl)

  std::vector<Ref<lightBox>> zAxis;
  std::vector<Ref<lightBox>> xAxis;
  int i = 0;
  float lightTime = 0.0f;
  float transitionTime = 0.0f;

  void Start() override;

  void allowXdirection();
  void allowZdirection();
  void allowWaiting();

 private:
  struct Lamps {
    bool red, yellow, green;
  };
  void SetPattern(Lamps x, Lamps z);
  void SetAxis(std::vector<Ref<lightBox>>& axis, Lamps lamps);
  Sequence Cycle();
};

}  // namespace g22

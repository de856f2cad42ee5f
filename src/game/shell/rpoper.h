// A scene component kept on a prop of the garage; it has no state and does nothing.
#pragma once

#include "engine/Component.h"

namespace g22 {

class rpoper : public Component {  // NOLINT(readability-identifier-naming): the scene's own name
  G22_COMPONENT(rpoper)

  void Start() override {}
  void Update() override {}
};

}  // namespace g22

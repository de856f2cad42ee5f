// Locks the mouse cursor on a click and frees it on Escape.
#pragma once

#include "engine/Component.h"

namespace g22 {

class CursorLock : public Component {
  G22_COMPONENT(CursorLock)

  void Update() override;
};

}  // namespace g22

// A UI element's hit-test filter: the element takes pointer hits only while its object is active.
#pragma once

#include "engine/Component.h"
#include "engine/Ui.h"

namespace g22 {

class IgnoreUiRaycastWhenInactive : public Component, public HitTestFilter {
  G22_COMPONENT(IgnoreUiRaycastWhenInactive)

  bool IsRaycastLocationValid(Vec3 screenPoint) const override;
};

}  // namespace g22

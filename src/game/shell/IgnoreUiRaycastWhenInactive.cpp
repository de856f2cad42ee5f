/*
 * Answers from the whole parent chain, so hiding an ancestor also turns pointer hits away.
 */
#include "game/shell/IgnoreUiRaycastWhenInactive.h"

#include "engine/GameObject.h"

namespace g22 {

bool IgnoreUiRaycastWhenInactive::IsRaycastLocationValid(Vec3 /*screenPoint*/) const {
  return Object().ActiveInHierarchy();
}

G22_REFLECT(IgnoreUiRaycastWhenInactive) {}

}  // namespace g22

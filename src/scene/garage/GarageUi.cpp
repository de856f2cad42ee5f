#include "scene/Areas.h"

namespace g22 {

void BuildGarageUiArea(World& /*w*/) {}

}  // namespace g22

#include "scene/Areas.h"

namespace g22 {

void BuildCarsArea(World& /*w*/) {}

}  // namespace g22

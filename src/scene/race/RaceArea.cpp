#include "scene/Areas.h"

namespace g22 {

void BuildRaceArea(World& /*w*/) {}

}  // namespace g22

#include "scene/Areas.h"

namespace g22 {

void BuildOnlineArea(World& /*w*/) {}

}  // namespace g22

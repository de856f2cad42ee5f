#include "scene/Areas.h"

namespace g22 {

void BuildShopArea(World& /*w*/) {}

}  // namespace g22

#include "scene/Areas.h"

namespace g22 {

void BuildGarageRoomArea(World& /*w*/) {}

}  // namespace g22

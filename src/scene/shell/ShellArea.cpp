#include "scene/Areas.h"

namespace g22 {

void BuildShellArea(World& /*w*/) {}

}  // namespace g22

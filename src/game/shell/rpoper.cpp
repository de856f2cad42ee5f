#include "game/shell/rpoper.h"

namespace g22 {

G22_REFLECT(rpoper) {}

}  // namespace g22

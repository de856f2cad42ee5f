/*
 * Registers the component for reflection with no operations or fields.
 */
#include "game/shell/SoundCustomization.h"

namespace g22 {

G22_REFLECT(SoundCustomization) {}

}  // namespace g22

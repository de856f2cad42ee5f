/*
 * Registers the three lamp references under their names for reflection.
 */
#include "game/shell/lightBox.h"

namespace g22 {

G22_REFLECT(lightBox) {
  t.Field("redLight", &lightBox::redLight);
  t.Field("yellowLight", &lightBox::yellowLight);
  t.Field("greenLight", &lightBox::greenLight);
}

}  // namespace g22

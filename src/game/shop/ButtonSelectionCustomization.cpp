/*
 * Steps through a row of entries, showing one at a time. Start hides them all and shows the first;
 * each press then hides the entry at indexButton, moves the index by one and shows the new one.
 */
#include "game/shop/ButtonSelectionCustomization.h"

namespace g22 {

void ButtonSelectionCustomization::Start() {
  indexButton = 0;
  for (const ObjectRef& entry : buttonCustomizations) {
    if (GameObject* g = entry.Get()) g->SetActive(false);
  }
  ShowEntry(0, true);
}

// An index outside the list or an empty reference is passed over.
void ButtonSelectionCustomization::ShowEntry(int index, bool shown) {
  if (index < 0 || index >= static_cast<int>(buttonCustomizations.size())) return;
  if (GameObject* g = buttonCustomizations[static_cast<size_t>(index)].Get()) g->SetActive(shown);
}

// At index 4 the test 4 > 4 fails and the index becomes 5; there 5 > 4 holds and the press does
// nothing.
void ButtonSelectionCustomization::RightButton() {
  if (indexButton > kLastEntry - 1) return;
  ShowEntry(indexButton, false);
  ++indexButton;
  ShowEntry(indexButton, true);
}

void ButtonSelectionCustomization::LeftButton() {
  if (indexButton < 1) return;
  ShowEntry(indexButton, false);
  --indexButton;
  ShowEntry(indexButton, true);
}

G22_REFLECT(ButtonSelectionCustomization) {
  t.Op("RightButton", &ButtonSelectionCustomization::RightButton);
  t.Op("LeftButton", &ButtonSelectionCustomization::LeftButton);
  t.Field("buttonCustomizations", &ButtonSelectionCustomization::buttonCustomizations);
  t.Field("indexButton", &ButtonSelectionCustomization::indexButton);
}

}  // namespace g22

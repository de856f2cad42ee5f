/*
 * Makes a list of buttons unclickable at start; later lock and unlock requests both end in
 * SetButtonLevels on TuningLevelButtons.
 */
#include "game/shop/LockButtons.h"

#include "engine/World.h"
#include "game/garage/TuningLevelButtons.h"

namespace g22 {

void LockButtons::Start() {
  GetWorld().SetInstance(*this);
  isTuningLocked = true;
  for (const Ref<Button>& b : buttonsToLock) {
    // A reference that resolves to no button is passed over, so a gap in the list doesn't stop the
    // rest from being locked.
    if (Button* button = b.Get()) button->interactable = false;
  }
}

void LockButtons::RefreshLevelButtons() {
  // Does nothing while no TuningLevelButtons is registered.
  if (auto* levels = GetWorld().GetInstance<TuningLevelButtons>()) levels->SetButtonLevels();
}

void LockButtons::SetLockButtons() { RefreshLevelButtons(); }

void LockButtons::SetUnlockButtons() { RefreshLevelButtons(); }

G22_REFLECT(LockButtons) {
  t.Getter("instance", [](const LockButtons& l) { return Ref<LockButtons>(l.GetWorld().GetInstance<LockButtons>()); });
  t.Op("IsLockedForTuning", &LockButtons::IsLockedForTuning);
  t.Op("SetLockButtons", &LockButtons::SetLockButtons);
  t.Op("SetUnlockButtons", &LockButtons::SetUnlockButtons);
  t.Field("buttonsToLock", &LockButtons::buttonsToLock);
  t.Field("isTuningLocked", &LockButtons::isTuningLocked);
}

}  // namespace g22

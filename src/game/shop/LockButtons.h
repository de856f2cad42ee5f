// Locks a set of buttons at start and passes the advert availability on to the tuning level buttons.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Ui.h"

namespace g22 {

class LockButtons : public Component {
  G22_COMPONENT(LockButtons)

  std::vector<Ref<Button>> buttonsToLock;
  bool isTuningLocked = false;

  void Start() override;

  bool IsLockedForTuning() const { return isTuningLocked; }
  void SetLockButtons();
  void SetUnlockButtons();

 private:
  void RefreshLevelButtons();
};

}  // namespace g22

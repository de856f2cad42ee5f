// The mechanic panel's level buttons: levels the current car already has cannot be pressed again.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Ui.h"

namespace g22 {

class TuningLevelButtons : public Component {
  G22_COMPONENT(TuningLevelButtons)

  std::vector<Ref<Button>> MotorLevel;
  std::vector<Ref<Button>> ShiftLevel;
  std::vector<Ref<Button>> SuspensionLevel;
  std::vector<Ref<Button>> TurboLevel;
  std::vector<Ref<Button>> NOSLevel;
  std::vector<Ref<Button>> WheelOpt;

  void Start() override;

  void SetButtonLevels();
};

}  // namespace g22

// The garage's stats board: the current car's name and its torque, top speed and handling bars.
#pragma once

#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Ui.h"

namespace g22 {

class StatsCarScript : public Component {
  G22_COMPONENT(StatsCarScript)

  Ref<Text> carName;
  Ref<Image> torqueStatsBar;
  Ref<Image> maxSpeedStatsBar;
  Ref<Image> dirigibilidadeStatsBar;

  void Start() override;

  void GetCarInfo();
  // (base torque, base speed, base handling, 0.7 x each factor); six zeros for a string that names no car.
  std::array<float, 6> FactorLevel(const std::string& CarName, float facTorque, float facSpeed,
                                   float facDirigibility) const;

  static constexpr float kTuningShare = 0.7f;
};

}  // namespace g22

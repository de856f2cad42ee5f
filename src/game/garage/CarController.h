// A drivable car's tuning: loads the current car's levels, turns them into vehicle settings and performance
// factors, applies wheels and ride height to the car and its garage mock-up, and saves every level it applies.
#pragma once

#include <array>
#include <string>

#include "engine/Component.h"

namespace g22 {

class MockupController;
class VehicleController;

class CarController : public Component {
  G22_COMPONENT(CarController)

  int torqueLevel = 0;
  int turboLevel = 0;
  int nosLevel = 0;
  int shiftLevel = 0;
  int suspensionLevel = 0;
  int wheelChoosed = 0;
  bool isOfflineMode = false;
  float carSpeedLevel = 0;
  float facTorque = 0;
  float facSpeed = 0;
  float facDirigibility = 0;
  float facNitroXtorque = 0;
  float facNitroXspeed = 0;
  float facShiftXtoque = 0;
  float facTurboXspeed = 0;
  float facTurboXtorque = 0;
  int initializingCar = 0;
  int wheelOptNt = 0;
  int suspLevelNt = 0;

  void Start() override;
  void OnEnable() override;

  void LoadCarCustomizations();
  void SetMotorLevel(int level);
  void SetTurboLevel(int level);
  void SetShiftLevel(int level);
  void SetSuspensioLevel(int level);
  void SetNOSLevel(int level);
  void WheelOptions(int optWheel);
  std::string ReturnMockup() const;
  // (torque, shift, suspension, turbo, nos, wheel)
  std::array<int, 6> CollectLevels() const;
  // (torque, speed, handling)
  std::array<float, 3> CollectPerformanceValues() const;
  int GetWheelOptNt() const { return wheelOptNt; }
  int GetSuspLevelNT() const { return suspLevelNt; }

  // Steps run by name from timers.
  void CallColor();
  void GetCarLevel();
  void SaveLevels(const std::string& whatNeedToBeSaved);
  void SetNosLevelFalse();

  // Shows a ride height on the car this component sits on (a networked car of the other player): its own
  // suspension and wheel look only; the saved state and the local player's car are left alone.
  void ApplySuspensionLook(int level);

 private:
  VehicleController* CurrentVehicle() const;
  MockupController* CurrentMockup() const;
  void RefreshButtons();
};

}  // namespace g22

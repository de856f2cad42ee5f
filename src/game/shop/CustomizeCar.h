// Pricing a tuning level and paying for it with money or a rewarded video, then applying it to the car.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class CustomizeCar : public Component {
  G22_COMPONENT(CustomizeCar)

  ObjectRef BuyPartPanel;
  int partBasePrice = 0;
  std::string funcName;
  int funcLevel = 0;
  float partPrice = 0;

  // The paid request that the advert component has not handed back yet: "car|part|level", "" when none.
  static constexpr const char* kPaidPartKey = "_PAIDPART";

  void Awake() override;
  void Start() override;

  void ReceivedPartRequested(std::string functionName);
  void ReceiveLevelRequested(int level);
  void BuyThisPart();
  void PartForFree();
  void ADSWatchedSuccessfully();
  float GetPartPrice() const { return partPrice; }
  void SetPartLevel(const std::string& partName, int partLevel);
  int GetPriceCar();

  void SetMotorLevel(int level);
  void SetTurboLevel(int level);
  void SetShiftLevel(int level);
  void SetNOSLevel(int level);
  void SetSuspensioLevel(int level);
  void SetWheelOption(int level);

  // Whether a tuning part name is one the level buttons pass and a car's tuning component knows.
  static bool IsKnownPart(std::string_view partName);

 private:
  void FitPaidPart();
};

}  // namespace g22

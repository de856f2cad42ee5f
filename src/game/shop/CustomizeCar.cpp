/*
 * Carries one tuning purchase from request to fitted part. The level buttons store a part name and
 * a level, and the level request prices it and opens the buy panel. BuyThisPart (money) and
 * PartForFree then pass the stored pair to ADSController, so both values must be in place before
 * either runs. ADSWatchedSuccessfully reads the pair back from ADSController, and SetPartLevel
 * looks the name up in kPartRoutes to reach the chosen car's CarController.
 */
#include "game/shop/CustomizeCar.h"

#include <cmath>

#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarController.h"
#include "game/garage/TuningLevelButtons.h"
#include "game/shop/ADSController.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/PopUpAnimController.h"

namespace g22 {

namespace {

using Forward = void (CustomizeCar::*)(int);

struct PartRoute {
  std::string_view name;
  Forward forward;
};

// The names the level buttons pass, in the order they are tried.
constexpr PartRoute kPartRoutes[] = {
    {"MOTOR", &CustomizeCar::SetMotorLevel},         {"TURBO", &CustomizeCar::SetTurboLevel},
    {"CAMBIO", &CustomizeCar::SetShiftLevel},        {"NITRO", &CustomizeCar::SetNOSLevel},
    {"SUSPENSAO", &CustomizeCar::SetSuspensioLevel}, {"RODAS", &CustomizeCar::SetWheelOption},
};

// Cuts the fraction off instead of rounding, so 1999.9 gives "1999".
std::string Digits(float value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

void SetShown(const ObjectRef& o, bool shown) {
  if (GameObject* g = o.Get()) g->SetActive(shown);
}

// Looked up afresh on each call, so a level goes to the car chosen at that moment. Null when no
// CarChoose is registered, no object has the chosen name or it has no CarController; the setters
// below then do nothing.
CarController* CurrentCarController(World& w) {
  CarChoose* cc = w.GetInstance<CarChoose>();
  if (!cc) return nullptr;
  GameObject* car = w.Find(cc->carChoosed);
  return car ? car->GetComponent<CarController>() : nullptr;
}

}  // namespace

// An exact, case-sensitive match against the table SetPartLevel walks, so a name accepted here has
// a setter there. Adding a part means adding a row to kPartRoutes.
bool CustomizeCar::IsKnownPart(std::string_view partName) {
  for (const PartRoute& r : kPartRoutes) {
    if (r.name == partName) return true;
  }
  return false;
}

void CustomizeCar::Start() { GetWorld().SetInstance(*this); }

void CustomizeCar::ReceivedPartRequested(std::string functionName) {
  funcName = std::move(functionName);
  GetWorld().LogLine("FuncName :" + funcName);
}

// The price has to be set before BuyOrWatch runs, because the pop-up reads partPrice back from
// this component to build its question.
void CustomizeCar::ReceiveLevelRequested(int level) {
  funcLevel = level;
  GetWorld().LogLine("FuncLevel :" + std::to_string(level));
  SetShown(BuyPartPanel, true);
  // With a base price of 500, levels 1, 2 and 3 cost 500, 1000 and 1500.
  if (level >= 1 && level <= 3) partPrice = static_cast<float>(GetPriceCar() * level);
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->BuyOrWatch();
}

int CustomizeCar::GetPriceCar() {
  // Cleared first, so a missing CarChoose or a car the catalogue doesn't list gives 0 instead of
  // the last car's price.
  partBasePrice = 0;
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) {
    if (const CarInfo* car = FindCar(cc->carChoosed)) partBasePrice = car->partBasePrice;
  }
  return partBasePrice;
}

void CustomizeCar::BuyThisPart() {
  World& w = GetWorld();
  // Must come before the outcome is known: SetPopUpBack hides the icons and clears PopDown, which
  // would wipe out a no-money card shown earlier.
  if (auto* pop = w.GetInstance<PopUpAnimController>()) pop->SetPopUpBack();
  auto* wallet = w.GetInstance<BuyPartScript>();
  // Having exactly the price is enough: 1000 in the wallet buys a part for 1000. With no wallet
  // registered the no-money card appears.
  if (wallet && partPrice <= static_cast<float>(wallet->money)) {
    // A part no car knows would be paid for and then applied to nothing: refuse it before taking the money.
    if (!IsKnownPart(funcName)) {
      w.LogLine("Peça desconhecida, nada cobrado: " + funcName);
    } else {
      // The amount is negative because this is a charge. It is truncated like the price in the
      // pop-up's question, so the player pays the whole number that was displayed.
      wallet->GetMoreMoney(-static_cast<int>(std::trunc(partPrice)));
      if (auto* ads = w.GetInstance<ADSController>()) ads->RequestPartFree(funcName, funcLevel);
    }
  } else if (auto* pop = w.GetInstance<PopUpAnimController>()) {
    pop->ShowNoMoneyPopUp();
  }
  SetShown(BuyPartPanel, false);
}

// Takes the name and level stored by the earlier requests and touches no wallet.
void CustomizeCar::PartForFree() {
  World& w = GetWorld();
  if (auto* ads = w.GetInstance<ADSController>()) ads->RequestPart(funcName, funcLevel);
  if (auto* pop = w.GetInstance<PopUpAnimController>()) pop->BoughtSuccessfully();
  SetShown(BuyPartPanel, false);
}

void CustomizeCar::ADSWatchedSuccessfully() {
  World& w = GetWorld();
  if (auto* levels = w.GetInstance<TuningLevelButtons>()) levels->SetButtonLevels();
  // Applies the pair held by ADSController, not funcName and funcLevel, which a newer button press
  // may have replaced.
  if (auto* ads = w.GetInstance<ADSController>()) SetPartLevel(ads->tempPartName, ads->tempLevelRequested);
}

// A name without a route changes nothing on the car, but both log lines are still written. They
// report the stored request, which can differ from the arguments.
void CustomizeCar::SetPartLevel(const std::string& partName, int partLevel) {
  for (const PartRoute& r : kPartRoutes) {
    if (r.name == partName) {
      (this->*r.forward)(partLevel);
      break;
    }
  }
  GetWorld().LogLine("Preço da peça: $" + Digits(partPrice));
  GetWorld().LogLine("FuncName: " + funcName + " - funcLevel = " + std::to_string(funcLevel));
}

void CustomizeCar::SetMotorLevel(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->SetMotorLevel(level);
}

void CustomizeCar::SetTurboLevel(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->SetTurboLevel(level);
}

void CustomizeCar::SetShiftLevel(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->SetShiftLevel(level);
}

void CustomizeCar::SetNOSLevel(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->SetNOSLevel(level);
}

void CustomizeCar::SetSuspensioLevel(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->SetSuspensioLevel(level);
}

void CustomizeCar::SetWheelOption(int level) {
  if (CarController* c = CurrentCarController(GetWorld())) c->WheelOptions(level);
}

G22_REFLECT(CustomizeCar) {
  t.Getter("Instance",
           [](const CustomizeCar& c) { return Ref<CustomizeCar>(c.GetWorld().GetInstance<CustomizeCar>()); });
  t.Op("ReceivedPartRequested", &CustomizeCar::ReceivedPartRequested);
  t.Op("ReceiveLevelRequested", &CustomizeCar::ReceiveLevelRequested);
  t.Op("BuyThisPart", &CustomizeCar::BuyThisPart);
  t.Op("PartForFree", &CustomizeCar::PartForFree);
  t.Op("ADSWatchedSuccessfully", &CustomizeCar::ADSWatchedSuccessfully);
  t.Op("GetPartPrice", &CustomizeCar::GetPartPrice);
  t.Op("GetPriceCar", &CustomizeCar::GetPriceCar);
  t.Op("SetMotorLevel", &CustomizeCar::SetMotorLevel);
  t.Op("SetTurboLevel", &CustomizeCar::SetTurboLevel);
  t.Op("SetShiftLevel", &CustomizeCar::SetShiftLevel);
  t.Op("SetNOSLevel", &CustomizeCar::SetNOSLevel);
  t.Op("SetSuspensioLevel", &CustomizeCar::SetSuspensioLevel);
  t.Op("SetWheelOption", &CustomizeCar::SetWheelOption);
  t.Field("BuyPartPanel", &CustomizeCar::BuyPartPanel);
  t.Field("partBasePrice", &CustomizeCar::partBasePrice);
  t.Field("funcName", &CustomizeCar::funcName);
  t.Field("funcLevel", &CustomizeCar::funcLevel);
  t.Field("partPrice", &CustomizeCar::partPrice);
}

}  // namespace g22

/*
 * Takes a tuning part from the player's choice to a fitted level. The part name and level arrive
 * in separate calls and are kept in funcName and funcLevel; BuyThisPart then charges the wallet,
 * or PartForFree asks for the advert, and both hand the request to ADSController. It comes back
 * through ADSWatchedSuccessfully to SetPartLevel, which forwards it to the current car's
 * CarController. A paid request also sits in the save from the charge until SetPartLevel clears
 * it, or until FitPaidPart settles it at the next start.
 */
#include "game/shop/CustomizeCar.h"

#include <cmath>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/PrefStore.h"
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

// One row serves two ways of fitting a part: forward goes to the live car, while levelPrefix lets
// FitPaidPart write the saved level directly.
struct PartRoute {
  std::string_view name;
  Forward forward;
  std::string_view levelPrefix;  // the saved level key of the part, before the car key
};

// The names the level buttons pass, in the order they are tried.
constexpr PartRoute kPartRoutes[] = {
    {"MOTOR", &CustomizeCar::SetMotorLevel, "TORQUELEVEL"},
    {"TURBO", &CustomizeCar::SetTurboLevel, "TURBOLEVEL"},
    {"CAMBIO", &CustomizeCar::SetShiftLevel, "SHIFTLEVEL"},
    {"NITRO", &CustomizeCar::SetNOSLevel, "NOSLEVEL"},
    {"SUSPENSAO", &CustomizeCar::SetSuspensioLevel, "SUSPENSIONLEVEL"},
    {"RODAS", &CustomizeCar::SetWheelOption, "WHEELCHOOSED"},
};

// The match is exact, including case. The result points into the static table, so it stays valid;
// nullptr means an unknown part.
const PartRoute* RouteOf(std::string_view name) {
  for (const PartRoute& r : kPartRoutes) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Gives "gol|TURBO|2" for level 2 of TURBO on gol. With an empty car it gives "|TURBO|2", which
// SetPartLevel compares with the end of a saved record. Neither name may contain a bar, since
// FitPaidPart splits on the first two.
std::string PaidRecord(std::string_view car, std::string_view part, int level) {
  return std::string(car) + "|" + std::string(part) + "|" + std::to_string(level);
}

std::string CurrentCarKey(World& w) {
  CarChoose* cc = w.GetInstance<CarChoose>();
  return cc ? cc->carChoosed : std::string();
}

// Cuts the fraction instead of rounding, as the charge in BuyThisPart does: 1500.9 becomes "1500".
std::string Digits(float value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

void SetShown(const ObjectRef& o, bool shown) {
  if (GameObject* g = o.Get()) g->SetActive(shown);
}

// The chosen car's key doubles as the name of its scene object. The result is null when there is
// no CarChoose, no such object or no CarController on it, and the level setters below then do
// nothing.
CarController* CurrentCarController(World& w) {
  CarChoose* cc = w.GetInstance<CarChoose>();
  if (!cc) return nullptr;
  GameObject* car = w.Find(cc->carChoosed);
  return car ? car->GetComponent<CarController>() : nullptr;
}

}  // namespace

// Looks in the same table SetPartLevel uses, so a part accepted for payment has a setter to go to.
bool CustomizeCar::IsKnownPart(std::string_view partName) { return RouteOf(partName) != nullptr; }

void CustomizeCar::Awake() { FitPaidPart(); }

void CustomizeCar::Start() { GetWorld().SetInstance(*this); }

// A part is paid for at once and fitted half a second later; a run that ended in between left the paid
// request in the save. It is fitted now, before the cars load their levels.
void CustomizeCar::FitPaidPart() {
  World& w = GetWorld();
  PrefStore& store = w.Store();
  const std::string record = store.GetString(kPaidPartKey);
  if (record.empty()) return;
  size_t bar1 = record.find('|');
  // Without a first bar the second search is skipped: npos + 1 wraps to 0, so it would start again
  // from the beginning.
  size_t bar2 = bar1 == std::string::npos ? bar1 : record.find('|', bar1 + 1);
  const PartRoute* route = nullptr;
  int level = 0;
  std::string car;
  // "gol|TURBO|2" splits into car "gol", the TURBO route and level 2.
  if (bar2 != std::string::npos) {
    car = record.substr(0, bar1);
    route = RouteOf(std::string_view(record).substr(bar1 + 1, bar2 - bar1 - 1));
    const char* digits = record.c_str() + bar2 + 1;
    char* end = nullptr;
    long parsed = std::strtol(digits, &end, 10);
    // Rejects a level with no digits, with text after them or outside 0 to 100. A number too large
    // for long comes back from strtol as the largest long, so it fails the range check too.
    if (end == digits || *end != '\0' || parsed < 0 || parsed > 100) route = nullptr;
    level = static_cast<int>(parsed);
  }
  // The level and the cleared record are saved together, so a stop in between neither loses the
  // part nor leaves a fitted one marked as pending.
  PrefStore::Group fit(store);
  if (route == nullptr || FindCar(car) == nullptr) {
    w.LogLine("paid part record '" + PrintableBytes(record) + "' cannot be read; dropped");
  } else {
    // The prefix and the car key join into the saved key, here "TURBOLEVEL" and "gol" into
    // "TURBOLEVELgol".
    store.SetInt(std::string(route->levelPrefix) + car, level);
    w.LogLine("paid part fitted at start: " + std::string(route->name) + " " + std::to_string(level) + " on " + car);
  }
  // Cleared on both paths; an unreadable record would otherwise be reported again at every start.
  store.SetString(kPaidPartKey, "");
}

void CustomizeCar::ReceivedPartRequested(std::string functionName) {
  funcName = std::move(functionName);
  GetWorld().LogLine("FuncName :" + funcName);
}

void CustomizeCar::ReceiveLevelRequested(int level) {
  funcLevel = level;
  GetWorld().LogLine("FuncLevel :" + std::to_string(level));
  SetShown(BuyPartPanel, true);
  // The price grows in proportion to the level: with a base price of 400, level 3 costs 1200.
  if (level >= 1 && level <= 3) partPrice = static_cast<float>(GetPriceCar() * level);
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->BuyOrWatch();
}

// The base price is reset first, so a car missing from the catalog gives 0 and not the price of
// the car asked about before.
int CustomizeCar::GetPriceCar() {
  partBasePrice = 0;
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) {
    if (const CarInfo* car = FindCar(cc->carChoosed)) partBasePrice = car->partBasePrice;
  }
  return partBasePrice;
}

// Pays for the part held in funcName and funcLevel at the price set by ReceiveLevelRequested. When
// no wallet is registered it ends in the no-money pop-up, just as when the price is too high.
void CustomizeCar::BuyThisPart() {
  World& w = GetWorld();
  if (auto* pop = w.GetInstance<PopUpAnimController>()) pop->SetPopUpBack();
  auto* wallet = w.GetInstance<BuyPartScript>();
  if (wallet && partPrice <= static_cast<float>(wallet->money)) {
    // A part no car knows would be paid for and then applied to nothing: refuse it before taking the money.
    if (!IsKnownPart(funcName)) {
      w.LogLine("Peça desconhecida, nada cobrado: " + funcName);
    } else {
      {
        // The charge and the paid request reach the save together, so a run that ends before the part is
        // fitted hands it to the next start instead of keeping the money for nothing.
        PrefStore::Group paid(w.Store());
        // A negative amount makes this a charge, and GetMoreMoney also saves the wallet and
        // refreshes its text.
        wallet->GetMoreMoney(-static_cast<int>(std::trunc(partPrice)));
        w.Store().SetString(kPaidPartKey, PaidRecord(CurrentCarKey(w), funcName, funcLevel));
      }
      // Sent after the group above has closed, so the paid record is already in place if the
      // answer comes back at once.
      if (auto* ads = w.GetInstance<ADSController>()) ads->RequestPartFree(funcName, funcLevel);
    }
  } else if (auto* pop = w.GetInstance<PopUpAnimController>()) {
    pop->ShowNoMoneyPopUp();
  }
  SetShown(BuyPartPanel, false);
}

// No money changes hands, so no paid record is written and nothing is carried over to the next
// start.
void CustomizeCar::PartForFree() {
  World& w = GetWorld();
  if (auto* ads = w.GetInstance<ADSController>()) ads->RequestPart(funcName, funcLevel);
  if (auto* pop = w.GetInstance<PopUpAnimController>()) pop->BoughtSuccessfully();
  SetShown(BuyPartPanel, false);
}

void CustomizeCar::ADSWatchedSuccessfully() {
  World& w = GetWorld();
  if (auto* levels = w.GetInstance<TuningLevelButtons>()) levels->SetButtonLevels();
  // Uses the name and level the advert component kept, because funcName and funcLevel may have
  // changed with a newer choice since.
  if (auto* ads = w.GetInstance<ADSController>()) SetPartLevel(ads->tempPartName, ads->tempLevelRequested);
}

void CustomizeCar::SetPartLevel(const std::string& partName, int partLevel) {
  PrefStore& store = GetWorld().Store();
  // The level and the end of its paid request are saved together.
  PrefStore::Group fitted(store);
  if (const PartRoute* r = RouteOf(partName)) (this->*r->forward)(partLevel);
  // The request is the car's that was current when it was paid; the part goes to the car current now.
  const std::string paid = store.GetString(kPaidPartKey);
  const std::string tail = PaidRecord("", partName, partLevel);
  // Clears the record only when its part and level match: "gol|TURBO|2" ends in "|TURBO|2", but a
  // pending "gol|TURBO|3" stays. The length test comes first because the subtraction would wrap on
  // a shorter record.
  if (paid.size() >= tail.size() && paid.compare(paid.size() - tail.size(), tail.size(), tail) == 0) {
    store.SetString(kPaidPartKey, "");
  }
  GetWorld().LogLine("Preço da peça: $" + Digits(partPrice));
  GetWorld().LogLine("FuncName: " + funcName + " - funcLevel = " + std::to_string(funcLevel));
}

// This and the setters below look the car up on each call, so the level goes to whichever car is
// chosen at that moment.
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

/*
 * Turns the six tuning levels of the current car into vehicle settings and into the factors behind
 * the performance values. LoadCarCustomizations reads the levels from the store under the car's
 * key and runs them through the same setters that apply a single change, and each setter saves its
 * level and refreshes the buttons. The setters look up the vehicle by the current key at every
 * call, whereas ApplySuspensionLook works on the object this component sits on. Engine and turbo
 * share engineTorque, which makes their order matter.
 */
#include "game/garage/CarController.h"

#include <array>

#include "engine/PrefStore.h"
#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarCustomParts.h"
#include "game/garage/ColorController.h"
#include "game/garage/MockupController.h"
#include "game/garage/TuningLevelButtons.h"
#include "physics/VehicleController.h"

namespace g22 {

namespace {

std::string CurrentKey(World& w) {
  CarChoose* choose = w.GetInstance<CarChoose>();
  return choose ? choose->carChoosed : std::string();
}

struct EngineRow {
  float topSpeed;  // times the car's speed factor
  std::array<float, 4> torqueByTurbo;
  float facTorque, facSpeed;
  bool flames;
};
// Indexed directly by engine level, with row 0 for the stock engine; the torque column is the
// turbo level. Engine 2 with turbo 1 gives a torque of 4500, and on an opala, with speed factor
// 1.3, a top speed of 220 * 1.3 = 286.
constexpr std::array<EngineRow, 4> kEngine{{
    {150, {2000, 2000, 2000, 2000}, 0.2f, 0.15f, false},
    {180, {3000, 3500, 4000, 4500}, 0.2f, 0.15f, false},
    {220, {4000, 4500, 5000, 5000}, 0.25f, 0.25f, true},
    {260, {5000, 5500, 6000, 6500}, 0.38f, 0.32f, true},
}};

struct TurboRow {
  float facSpeed, facTorque;
};
// This table and the three after it start at level 1, so they are read at level - 1; level 0 has
// no row.
constexpr std::array<TurboRow, 3> kTurbo{{{0.15f, 0.1f}, {0.25f, 0.2f}, {0.45f, 0.35f}}};
constexpr float kTurboTorqueStep = 500;

struct ShiftRow {
  float clutchInertia, shiftDelay, facShift;
};
constexpr std::array<ShiftRow, 3> kShift{{{0.2f, 0.4f, 0.075f}, {0.15f, 0.25f, 0.1f}, {0.05f, 0.05f, 0.125f}}};

struct SuspensionRow {
  float distance, facDirigibility;
};
constexpr std::array<SuspensionRow, 3> kSuspension{{{0.25f, 0.45f}, {0.1f, 0.65f}, {0.01f, 1.0f}}};

struct NitroRow {
  float consumption, facTorque, facSpeed;
};
constexpr std::array<NitroRow, 3> kNitro{{{25, 0.05f, 0.1f}, {20, 0.1f, 0.15f}, {10, 0.15f, 0.23f}}};

// Guards the level - 1 index into the three-row tables: 0 means no upgrade, and a stored value
// such as 7 is turned away as well.
constexpr bool Bought(int level) { return level >= 1 && level <= 3; }

// A tuning part's identifier, the prefix of its store key, and its level field.
struct PartKey {
  std::string_view id;
  std::string_view prefix;
  int CarController::*level;
};
// The store key is the prefix followed by the car key, for instance TURBOLEVELopala.
// LoadCarCustomizations spells the same prefixes out, so a change here must be made there too or
// saved levels will not be found again.
constexpr std::array<PartKey, 6> kParts{{
    {"torque", "TORQUELEVEL", &CarController::torqueLevel},
    {"turbo", "TURBOLEVEL", &CarController::turboLevel},
    {"cambio", "SHIFTLEVEL", &CarController::shiftLevel},
    {"suspensao", "SUSPENSIONLEVEL", &CarController::suspensionLevel},
    {"nitro", "NOSLEVEL", &CarController::nosLevel},
    {"rodas", "WHEELCHOOSED", &CarController::wheelChoosed},
}};

}  // namespace

void CarController::Start() {
  if (isOfflineMode) CallLater("LoadCarCustomizations", 0.2f);
}

// Runs at each activation, so a car that is shown again gets its paint and levels anew. Offline,
// the first activation loads twice, once through CallColor and once through the timer in Start.
void CarController::OnEnable() { CallLater("CallColor", 0.03f); }

void CarController::CallColor() {
  if (ColorController* paint = GetWorld().GetInstance<ColorController>()) paint->SetColorStart();
  if (isOfflineMode) {
    LoadCarCustomizations();
  } else {
    CallLater("LoadCarCustomizations", 0.2f);
  }
}

// Looked up afresh because the current car can change between calls. The result is null when no
// car is chosen, its object is not active or it has no VehicleController, so callers test it.
VehicleController* CarController::CurrentVehicle() const {
  GameObject* car = FindCurrentCar(GetWorld());
  return car ? car->GetComponent<VehicleController>() : nullptr;
}

// The mock-up stands in the garage room, which is off while the player is on the street; a level applied
// there must still reach it, or the garage would show the old wheels and ride height on the way back.
MockupController* CarController::CurrentMockup() const {
  const std::string name = ReturnMockup();
  if (name.empty()) return nullptr;
  GameObject* mockup = GetWorld().Find(name);
  if (!mockup) mockup = GetWorld().FindAny(name);
  return mockup ? mockup->GetComponent<MockupController>() : nullptr;
}

void CarController::RefreshButtons() {
  if (TuningLevelButtons* buttons = GetWorld().GetInstance<TuningLevelButtons>()) buttons->SetButtonLevels();
}

void CarController::GetCarLevel() { carSpeedLevel = SpeedFactorOf(CurrentKey(GetWorld())); }

std::string CarController::ReturnMockup() const { return std::string(MockupNameOf(CurrentKey(GetWorld()))); }

// Writes the level field and not an argument, so a setter must assign its field before calling
// this. An identifier that is not in kParts writes nothing but still refreshes the buttons.
void CarController::SaveLevels(const std::string& whatNeedToBeSaved) {
  for (const PartKey& p : kParts) {
    if (p.id != whatNeedToBeSaved) continue;
    GetWorld().Store().SetInt(std::string(p.prefix) + CurrentKey(GetWorld()), this->*p.level);
    break;
  }
  RefreshButtons();
}

void CarController::LoadCarCustomizations() {
  const std::string k = CurrentKey(GetWorld());
  PrefStore& store = GetWorld().Store();
  // All six fields are filled before any setter runs, because SetMotorLevel picks its torque by
  // turboLevel and SetTurboLevel looks at nosLevel.
  torqueLevel = store.GetInt("TORQUELEVEL" + k);
  turboLevel = store.GetInt("TURBOLEVEL" + k);
  nosLevel = store.GetInt("NOSLEVEL" + k);
  shiftLevel = store.GetInt("SHIFTLEVEL" + k);
  suspensionLevel = store.GetInt("SUSPENSIONLEVEL" + k);
  wheelChoosed = store.GetInt("WHEELCHOOSED" + k);

  // Applying the levels writes each of them back: one commit for the six, not six.
  PrefStore::Group writeBack(store);
  // The engine must come before the turbo: it assigns engineTorque outright, while the turbo adds
  // to it. As turboLevel is already loaded, the table value includes the turbo and SetTurboLevel
  // adds 500 * 0.
  SetMotorLevel(torqueLevel);
  SetTurboLevel(turboLevel);
  SetShiftLevel(shiftLevel);
  SetSuspensioLevel(suspensionLevel);
  SetNOSLevel(nosLevel);

  // Copies for GetWheelOptNt and GetSuspLevelNT, taken at load; SetSuspensioLevel and WheelOptions
  // do not update them.
  wheelOptNt = wheelChoosed;
  suspLevelNt = suspensionLevel;
  // Has to stay within the scope of writeBack, since it saves the sixth level.
  WheelOptions(wheelChoosed);
}

void CarController::SetMotorLevel(int level) {
  // SetTurboLevel raises the same counter. The first load brings it to 1 here and 2 there, so both
  // levels are applied although they equal the fields just loaded; from the third call on, an
  // unchanged level is skipped.
  initializingCar += 1;
  GetCarLevel();
  if (level == torqueLevel && initializingCar > 2) {
    RefreshButtons();
    return;
  }
  VehicleController* vehicle = CurrentVehicle();
  float torque = 0;
  if (level >= 0 && level <= 3) {
    const EngineRow& row = kEngine[static_cast<size_t>(level)];
    if (turboLevel >= 0 && turboLevel <= 3) torque = row.torqueByTurbo[static_cast<size_t>(turboLevel)];
    if (vehicle) vehicle->maxSpeed = carSpeedLevel * row.topSpeed;
    facTorque = row.facTorque;
    facSpeed = row.facSpeed;
    if (vehicle) vehicle->useExhaustFlames = row.flames;
  }
  // Without a current car the level is neither kept nor saved, as its store key would lack the car
  // name.
  if (!CurrentKey(GetWorld()).empty()) {
    if (vehicle) vehicle->engineTorque = torque;
    torqueLevel = level;
    SaveLevels("torque");
  }
  RefreshButtons();
}

void CarController::SetTurboLevel(int level) {
  // The old level is needed for the torque difference below, so turboLevel is assigned only at the
  // end.
  const int before = turboLevel;
  initializingCar += 1;
  if (!(initializingCar >= 3 && level == before) && Bought(level)) {
    VehicleController* vehicle = CurrentVehicle();
    // Relative on purpose: a turbo fitted in the garage adds to whatever torque the engine gave.
    if (vehicle && before >= 0 && before <= 3)
      vehicle->engineTorque += kTurboTorqueStep * static_cast<float>(level - before);
    const TurboRow& row = kTurbo[static_cast<size_t>(level - 1)];
    facTurboXspeed = row.facSpeed;
    facTurboXtorque = row.facTorque;
    if (vehicle) vehicle->useTurbo = true;
    if (nosLevel == 0) {
      // A turbo on a car without nitrous lets the boost show for a second.
      if (vehicle) vehicle->useNitrous = true;
      CallLater("SetNosLevelFalse", 1.0f);
    }
  }
  turboLevel = level;
  SaveLevels("turbo");
  RefreshButtons();
}

void CarController::SetNosLevelFalse() {
  GetWorld().LogLine(std::to_string(nosLevel));
  // Checked again because nitrous may have been fitted during the second of delay; in that case it
  // stays on.
  if (nosLevel == 0) {
    if (VehicleController* vehicle = CurrentVehicle()) vehicle->useNitrous = false;
  }
  RefreshButtons();
}

// As in the other setters that test Bought, level 0 is stored and shown on the buttons but leaves
// the vehicle and the factor unchanged.
void CarController::SetShiftLevel(int level) {
  if (Bought(level)) {
    const ShiftRow& row = kShift[static_cast<size_t>(level - 1)];
    if (VehicleController* vehicle = CurrentVehicle()) {
      // The first gearbox upgrade only helps short gearboxes; six-speed cars keep their own feel.
      const bool applies = level != 1 || vehicle->totalGears == 4 || vehicle->totalGears == 5;
      if (applies) {
        vehicle->clutchInertia = row.clutchInertia;
        vehicle->gearShiftingDelay = row.shiftDelay;
      }
    }
    // Set even where the gearbox was left alone, so the performance values count the upgrade on a
    // six-speed car too.
    facShiftXtoque = row.facShift;
  }
  shiftLevel = level;
  SaveLevels("cambio");
  RefreshButtons();
}

void CarController::SetSuspensioLevel(int level) {
  if (Bought(level)) {
    const SuspensionRow& row = kSuspension[static_cast<size_t>(level - 1)];
    VehicleCustomization::SetRearSuspensionDistance(GetWorld(), row.distance);
    VehicleCustomization::SetFrontSuspensionDistance(GetWorld(), row.distance);
    if (isOfflineMode) {
      // The mock-up is given the level, not the distance in the row.
      if (MockupController* look = CurrentMockup()) look->SetDistanceWheelFromCar(level);
    }
    facDirigibility = row.facDirigibility;
  }
  suspensionLevel = level;
  SaveLevels("suspensao");
  RefreshButtons();
}

// Uses the component's own object instead of the current car and calls no save, so neither the
// level fields nor the store change.
void CarController::ApplySuspensionLook(int level) {
  if (!Bought(level)) return;
  if (auto* vehicle = Object().GetComponent<VehicleController>()) {
    const float d = kSuspension[static_cast<size_t>(level - 1)].distance;
    vehicle->rearSuspensionDistance = d;
    vehicle->frontSuspensionDistance = d;
  }
}

void CarController::SetNOSLevel(int level) {
  if (Bought(level)) {
    // Higher levels consume less, 25, 20 and then 10, while both factors rise.
    const NitroRow& row = kNitro[static_cast<size_t>(level - 1)];
    if (VehicleController* vehicle = CurrentVehicle()) vehicle->SetNitrous(true, row.consumption);
    facNitroXtorque = row.facTorque;
    facNitroXspeed = row.facSpeed;
  }
  nosLevel = level;
  SaveLevels("nitro");
  RefreshButtons();
}

// Option 0 is a real wheel model, so there is no Bought test. ShowWheelOption limits only what is
// displayed: with four models, option 9 shows model 3, yet 9 is what gets saved.
void CarController::WheelOptions(int optWheel) {
  if (isOfflineMode) {
    if (MockupController* look = CurrentMockup()) look->SetWheelOptions(optWheel);
  }
  if (GameObject* car = FindCurrentCar(GetWorld())) {
    if (auto* parts = car->GetComponent<CarCustomParts>()) parts->SetWheelOptions(optWheel);
  }
  wheelChoosed = optWheel;
  SaveLevels("rodas");
  RefreshButtons();
}

std::array<int, 6> CarController::CollectLevels() const {
  // Readers take these by position, and the order differs from the one used for loading: shift and
  // suspension come before turbo and nitrous.
  return {torqueLevel, shiftLevel, suspensionLevel, turboLevel, nosLevel, wheelChoosed};
}

std::array<float, 3> CarController::CollectPerformanceValues() const {
  // The gearbox counts towards torque only. With every part at level 3 the torque is 0.15 + 0.35 +
  // 0.125 + 0.38 = 1.005 and the speed 0.23 + 0.45 + 0.32 = 1.0.
  const float torque = facNitroXtorque + facTurboXtorque + facShiftXtoque + facTorque;
  const float speed = facNitroXspeed + facTurboXspeed + facSpeed;
  return {torque, speed, facDirigibility};
}

G22_REFLECT(CarController) {
  t.Field("torqueLevel", &CarController::torqueLevel);
  t.Field("turboLevel", &CarController::turboLevel);
  t.Field("nosLevel", &CarController::nosLevel);
  t.Field("shiftLevel", &CarController::shiftLevel);
  t.Field("suspensionLevel", &CarController::suspensionLevel);
  t.Field("wheelChoosed", &CarController::wheelChoosed);
  t.Field("isOfflineMode", &CarController::isOfflineMode);
  t.Field("carSpeedLevel", &CarController::carSpeedLevel);
  t.Field("facTorque", &CarController::facTorque);
  t.Field("facSpeed", &CarController::facSpeed);
  t.Field("facDirigibility", &CarController::facDirigibility);
  t.Field("facNitroXtorque", &CarController::facNitroXtorque);
  t.Field("facNitroXspeed", &CarController::facNitroXspeed);
  t.Field("facShiftXtoque", &CarController::facShiftXtoque);
  t.Field("facTurboXspeed", &CarController::facTurboXspeed);
  t.Field("facTurboXtorque", &CarController::facTurboXtorque);
  t.Field("initializingCar", &CarController::initializingCar);
  t.Field("wheelOptNt", &CarController::wheelOptNt);
  t.Field("suspLevelNt", &CarController::suspLevelNt);
  // The names given to CallLater in this file are spelled exactly like the ones registered here;
  // rename them together.
  t.Op("LoadCarCustomizations", &CarController::LoadCarCustomizations);
  t.Op("SetMotorLevel", &CarController::SetMotorLevel);
  t.Op("SetTurboLevel", &CarController::SetTurboLevel);
  t.Op("SetShiftLevel", &CarController::SetShiftLevel);
  t.Op("SetSuspensioLevel", &CarController::SetSuspensioLevel);
  t.Op("SetNOSLevel", &CarController::SetNOSLevel);
  t.Op("WheelOptions", &CarController::WheelOptions);
  t.Op("ReturnMockup", &CarController::ReturnMockup);
  t.Op("CollectLevels", &CarController::CollectLevels);
  t.Op("CollectPerformanceValues", &CarController::CollectPerformanceValues);
  t.Op("GetWheelOptNt", &CarController::GetWheelOptNt);
  t.Op("GetSuspLevelNT", &CarController::GetSuspLevelNT);
  t.Op("CallColor", &CarController::CallColor);
  t.Op("GetCarLevel", &CarController::GetCarLevel);
  t.Op("SaveLevels", &CarController::SaveLevels);
  t.Op("SetNosLevelFalse", &CarController::SetNosLevelFalse);
  t.Op("ApplySuspensionLook", &CarController::ApplySuspensionLook);
}

}  // namespace g22

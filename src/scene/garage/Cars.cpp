#include <array>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Render.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarController.h"
#include "game/garage/CarCustomParts.h"
#include "game/garage/ColorController.h"
#include "game/garage/MockupController.h"
#include "physics/Colliders.h"
#include "physics/EngineSound.h"
#include "physics/VehicleController.h"
#include "scene/Areas.h"
#include "scene/garage/GarageScene.h"

namespace g22 {

namespace {

// Stock mechanics of each car, in catalog order: the old rear-drive and air-cooled cars have four gears and
// slow, soft gearboxes; the late models six.
struct StockCar {
  std::string_view key;
  int gears;
  float clutchInertia;
  float shiftDelay;
  float frontSuspension, rearSuspension;
  Vec3 bodySize;
  float frontAxle, rearAxle;  // how far ahead of and behind the middle the axles are: the model's own wheelbase
};
constexpr std::array<StockCar, 22> kStock{{
    {"fusca", 4, 0.35f, 0.6f, 0.34f, 0.36f, {1.55f, 1.5f, 4.05f}, 1.245f, 1.145f},
    {"brasilia", 4, 0.35f, 0.6f, 0.33f, 0.35f, {1.6f, 1.45f, 4.0f}, 1.28f, 1.12f},
    {"gol", 5, 0.28f, 0.5f, 0.3f, 0.3f, {1.6f, 1.4f, 3.8f}, 1.15f, 1.21f},
    {"chevette", 4, 0.32f, 0.55f, 0.32f, 0.33f, {1.57f, 1.33f, 4.2f}, 1.35f, 1.04f},
    {"opala", 4, 0.3f, 0.55f, 0.34f, 0.34f, {1.76f, 1.38f, 4.75f}, 1.475f, 1.195f},
    {"uno", 5, 0.28f, 0.5f, 0.3f, 0.31f, {1.55f, 1.44f, 3.69f}, 1.125f, 1.235f},
    {"escort", 5, 0.27f, 0.5f, 0.3f, 0.3f, {1.64f, 1.4f, 4.05f}, 1.175f, 1.225f},
    {"santana", 5, 0.27f, 0.5f, 0.31f, 0.31f, {1.7f, 1.4f, 4.55f}, 1.375f, 1.175f},
    {"golg5", 5, 0.25f, 0.45f, 0.28f, 0.28f, {1.73f, 1.48f, 3.9f}, 1.15f, 1.32f},
    {"voyage", 5, 0.25f, 0.45f, 0.28f, 0.29f, {1.66f, 1.46f, 4.22f}, 1.31f, 1.16f},
    {"fiesta", 5, 0.25f, 0.45f, 0.28f, 0.28f, {1.7f, 1.47f, 3.92f}, 1.18f, 1.31f},
    {"saveiro", 5, 0.26f, 0.48f, 0.29f, 0.32f, {1.7f, 1.5f, 4.5f}, 1.445f, 1.305f},
    {"punto", 6, 0.22f, 0.4f, 0.27f, 0.27f, {1.69f, 1.49f, 4.06f}, 1.19f, 1.32f},
    {"golf", 6, 0.2f, 0.35f, 0.27f, 0.27f, {1.78f, 1.45f, 4.2f}, 1.22f, 1.29f},
    {"unoescada", 5, 0.3f, 0.5f, 0.31f, 0.33f, {1.55f, 1.8f, 3.69f}, 1.125f, 1.235f},
    {"astra", 6, 0.21f, 0.38f, 0.27f, 0.27f, {1.71f, 1.43f, 4.11f}, 1.215f, 1.395f},
    {"celta", 5, 0.26f, 0.48f, 0.29f, 0.29f, {1.62f, 1.43f, 3.74f}, 1.15f, 1.29f},
    {"kombi", 4, 0.38f, 0.65f, 0.36f, 0.38f, {1.72f, 2.04f, 4.5f}, 1.4f, 1.0f},
    {"civic", 6, 0.18f, 0.32f, 0.26f, 0.26f, {1.75f, 1.43f, 4.5f}, 1.3f, 1.4f},
    {"camaro", 6, 0.15f, 0.3f, 0.25f, 0.25f, {1.9f, 1.36f, 4.8f}, 1.45f, 1.29f},
    {"maverick", 4, 0.3f, 0.5f, 0.3f, 0.31f, {1.8f, 1.34f, 4.7f}, 1.4f, 1.22f},
    {"passat", 5, 0.28f, 0.5f, 0.3f, 0.3f, {1.63f, 1.36f, 4.2f}, 1.25f, 1.22f},
}};

// Compares the keys at compile time, because the builders read both tables with one index.
// Reordering or renaming a car in one table alone stops the build instead of giving it another
// car's mechanics.
constexpr bool StockFollowsCatalog() {
  for (size_t i = 0; i < kStock.size(); ++i)
    if (kStock[i].key != kCarCatalog[i].key) return false;
  return true;
}
static_assert(StockFollowsCatalog());

// The order front left, front right, rear left, rear right is shared with TakeHolders and
// VehicleController::wheelVisuals. Even indices are the left side, which BuildWheels uses to place
// the calipers.
const char* const kHolderNames[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};

// Where a car's four wheels sit, in the holders' order (front left, front right, rear left, rear right): the tyres'
// outer faces stand just out of the body's sides, so the rims show in their arches however low the body sits.
std::array<Vec3, 4> WheelCorners(const StockCar& stock) {
  const float x = stock.bodySize.x * 0.5f - 0.08f, y = 0.33f;
  return {{{-x, y, stock.frontAxle}, {x, y, stock.frontAxle}, {-x, y, -stock.rearAxle}, {x, y, -stock.rearAxle}}};
}

// The wheel group with its four holders; each holder has kWheelModels models, the first one shown. Models 1 and
// 3 carry a brake caliper that belongs to the corner, not the rim, so switching rims leaves it alone.
std::array<ObjectRef, 4> BuildWheels(World& w, GameObject& car, const StockCar& stock) {
  GameObject& group = w.CreateObject("Wheels", &car);
  const std::array<Vec3, 4> spots = WheelCorners(stock);
  std::array<ObjectRef, 4> holders;
  for (int h = 0; h < 4; ++h) {
    GameObject& holder = w.CreateObject(kHolderNames[h], &group);
    holder.SetLocalPosition(spots[static_cast<size_t>(h)]);
    for (int m = 0; m < kWheelModels; ++m) {
      GameObject& model = w.CreateObject("Wheel" + std::to_string(m), &holder);
      model.AddComponent<MeshRenderer>().mesh = "wheel:" + std::to_string(m);
      if (m % 2 == 1) {
        GameObject& caliper = w.CreateObject("BrakeCaliper", &model);
        caliper.SetTag("DoNotDisable");
        caliper.SetLocalPosition({h % 2 == 0 ? 0.06f : -0.06f, 0.12f, 0});
        caliper.SetLocalScale({0.05f, 0.16f, 0.22f});
        caliper.AddComponent<MeshRenderer>().tint = Color{0.8f, 0.1f, 0.1f, 1};
      }
      if (m != 0) model.SetActive(false);
    }
    holders[static_cast<size_t>(h)] = holder.Ref();
  }
  return holders;
}

GameObject& BuildBody(World& w, GameObject& car, const CarInfo& info, Material& paint) {
  GameObject& body = w.CreateObject("Body", &car);
  auto& mesh = body.AddComponent<MeshRenderer>();
  mesh.mesh = "car:" + std::string(info.key);
  // The body points at the caller's material, so cars built with the same paint change colour
  // together.
  mesh.materials = {&paint};
  return body;
}

// The car and its mock-up hold their four wheel holders under the same field names.
template <class WheelLook>
void TakeHolders(WheelLook& look, const std::array<ObjectRef, 4>& holders) {
  look.WheelFL = holders[0];
  look.WheelFR = holders[1];
  look.WheelRL = holders[2];
  look.WheelRR = holders[3];
}

GameObject& BuildDrivableCar(World& w, const CarInfo& info, const StockCar& stock, Material& paint, Driver driver,
                             bool isOfflineMode) {
  GameObject& car = w.CreateObject(std::string(info.key));
  if (driver == Driver::Player) car.SetTag("Cars");
  car.SetWorldPosition(kStreetSpot);
  car.SetWorldRotation(Quat::LookRotation({1, 0, 0}));

  auto& body = car.AddComponent<RigidBody>();
  body.mass = 1100.0f;
  body.drag = 0.05f;
  auto& box = car.AddComponent<BoxCollider>();
  box.center = {0, stock.bodySize.y * 0.5f, 0};
  box.size = stock.bodySize;
  box.solid = true;
  auto& vehicle = car.AddComponent<VehicleController>();
  vehicle.driver = driver;
  // The stock engine is the tuning's level 0, so a car whose first load was spent while another car was current
  // (shown and hidden again within the load's delay) still drives and reads as a stock car.
  vehicle.maxSpeed = info.speedFactor * 150.0f;
  vehicle.engineTorque = 2000.0f;
  vehicle.useExhaustFlames = false;
  vehicle.totalGears = stock.gears;
  vehicle.clutchInertia = stock.clutchInertia;
  vehicle.gearShiftingDelay = stock.shiftDelay;
  vehicle.frontSuspensionDistance = stock.frontSuspension;
  vehicle.rearSuspensionDistance = stock.rearSuspension;
  auto& tuning = car.AddComponent<CarController>();
  tuning.isOfflineMode = isOfflineMode;
  auto& parts = car.AddComponent<CarCustomParts>();

  vehicle.bodyVisual = BuildBody(w, car, info, paint).Ref();
  const auto holders = BuildWheels(w, car, stock);
  TakeHolders(parts, holders);
  vehicle.wheelVisuals = holders;

  GameObject& lights = w.CreateObject("Lights", &car);
  lights.SetLocalPosition({0, 0.7f, stock.bodySize.z * 0.5f});
  auto& headlight = lights.AddComponent<Light>();
  headlight.kind = Light::Kind::Point;
  headlight.range = 18.0f;

  GameObject& sound = w.CreateObject("Sound", &car);
  auto& engine = sound.AddComponent<AudioSource>();
  engine.loop = true;
  engine.volume = 0.6f;
  sound.AddComponent<EngineSound>();
  return car;
}

GameObject& BuildMockup(World& w, const CarInfo& info, const StockCar& stock, Material& paint) {
  GameObject& mockup = w.CreateObject(std::string(info.mockupName));
  mockup.SetWorldPosition(kGaragePlatformTop);
  auto& look = mockup.AddComponent<MockupController>();
  BuildBody(w, mockup, info, paint);
  const auto holders = BuildWheels(w, mockup, stock);
  TakeHolders(look, holders);
  mockup.SetActive(false);
  return mockup;
}

}  // namespace

GameObject* BuildCarObject(World& w, std::string_view key, Driver driver, bool isOfflineMode, Material& paint) {
  const int i = CarIndex(key);
  // An unknown key has to be caught before the cast, which would turn a negative index into a huge
  // one.
  if (i < 0) return nullptr;
  const auto index = static_cast<size_t>(i);
  return &BuildDrivableCar(w, kCarCatalog[index], kStock[index], paint, driver, isOfflineMode);
}

void BuildCarsArea(World& w) {
  Material& paint = w.GetMaterial("CarPaint");
  paint.color = Color{0, 0, 0, 1};
  paint.metallic = 0.6f;
  paint.smoothness = 0.8f;

  GameObject& manager = w.CreateObject(kGarageManager);
  auto& choose = manager.AddComponent<CarChoose>();
  auto& colors = manager.AddComponent<ColorController>();
  // This is the material the bodies below are built with, so a colour set on it shows on cars and
  // mock-ups alike.
  colors.mainMaterialCars = &paint;

  for (size_t i = 0; i < kCarCatalog.size(); ++i) {
    const CarInfo& info = kCarCatalog[i];
    GameObject& car = BuildDrivableCar(w, info, kStock[i], paint, Driver::Player, true);
    // Every drivable car is built at kStreetSpot, so one left active would stand inside the next.
    car.SetActive(false);
    GameObject& mockup = BuildMockup(w, info, kStock[i], paint);
    *choose.DrivableFor(info.key) = car.Ref();
    *choose.MockupFor(info.key) = mockup.Ref();
  }
}

std::array<Vec3, 4> WheelCornersOf(std::string_view key) {
  const int i = CarIndex(key);
  return WheelCorners(kStock[static_cast<size_t>(i < 0 ? CarIndex("gol") : i)]);
}

}  // namespace g22

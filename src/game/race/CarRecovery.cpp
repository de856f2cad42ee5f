#include "game/race/CarRecovery.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/shell/GameController.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"

namespace g22 {

namespace {

constexpr float kEdgeMargin = 2.5f;    // a car put back stands this far inside the road's edges
constexpr float kEndMargin = 10.0f;    // and this far from its ends
constexpr float kEndZone = 0.25f;      // the outer share of a road's length where it faces back along it
constexpr float kDropHeight = 0.5f;    // set down this far above the road, to settle on its springs
constexpr float kFadeStep = 0.1f;      // alpha per 0.02 s: a fifth of a second to black and back
constexpr float kUprightLimit = 0.3f;  // the car's up axis below this share of vertical: on its side or roof

void SetFade(Image* img, float alpha) {
  if (img != nullptr) img->color = Color{0, 0, 0, std::clamp(alpha, 0.0f, 1.0f)};
}

}  // namespace

G22_REFLECT(CarRecovery) {
  t.Op("RecoverNow", &CarRecovery::RecoverNow);
  t.Op("PlaceCar", &CarRecovery::PlaceCar);
  t.Field("offRoadSeconds", &CarRecovery::offRoadSeconds);
  t.Field("onRoofSeconds", &CarRecovery::onRoofSeconds);
  t.Field("fallenSeconds", &CarRecovery::fallenSeconds);
  t.Field("onRoad", &CarRecovery::onRoad);
  t.Field("onRoof", &CarRecovery::onRoof);
  t.Field("troubleTime", &CarRecovery::troubleTime);
  t.Field("recovering", &CarRecovery::recovering);
  t.Field("recoveries", &CarRecovery::recoveries);
  t.Field("fade", &CarRecovery::fade);
}

bool CarRecovery::OnAnyRoad(const std::vector<RoadArea>& roads, float x, float z, float margin) {
  return std::any_of(roads.begin(), roads.end(), [&](const RoadArea& r) {
    return x >= r.x0 - margin && x <= r.x1 + margin && z >= r.z0 - margin && z <= r.z1 + margin;
  });
}

CarRecovery::Spot CarRecovery::NearestRoadSpot(const std::vector<RoadArea>& roads, float x, float z, Vec3 heading) {
  Spot best{{x, 0, z}, Vec3::Forward()};
  float bestDistance = std::numeric_limits<float>::max();
  for (const RoadArea& r : roads) {
    const bool alongX = (r.x1 - r.x0) >= (r.z1 - r.z0);
    auto inside = [](float v, float lo, float hi, float margin) {
      return lo + margin < hi - margin ? std::clamp(v, lo + margin, hi - margin) : (lo + hi) * 0.5f;
    };
    const float px = inside(x, r.x0, r.x1, alongX ? kEndMargin : kEdgeMargin);
    const float pz = inside(z, r.z0, r.z1, alongX ? kEdgeMargin : kEndMargin);
    const float d = std::hypot(px - x, pz - z);
    if (d >= bestDistance) continue;
    bestDistance = d;
    const Vec3 axis = alongX ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    const float along =
        alongX ? (px - (r.x0 + r.x1) * 0.5f) / (r.x1 - r.x0) : (pz - (r.z0 + r.z1) * 0.5f) / (r.z1 - r.z0);
    float sign = Dot(heading, axis) >= 0 ? 1.0f : -1.0f;
    // Near an end the road may stop there: face back along it rather than at whatever lies beyond.
    if (std::fabs(along) > 0.5f - kEndZone) sign = along > 0 ? -1.0f : 1.0f;
    best = {{px, 0, pz}, axis * sign};
  }
  return best;
}

GameObject* CarRecovery::PlayerCar() const {
  World& w = GetWorld();
  // The car the player drives now: an online race's own car once it is there, else the current car.
  if (VehicleController* v = VehicleCustomization::ActivePlayerVehicle(w); v && v->Object().ActiveInHierarchy())
    return &v->Object();
  if (auto* choose = w.GetInstance<CarChoose>()) return w.Find(choose->carChoosed);
  return w.FindWithTag("Cars");
}

bool CarRecovery::Watching(GameObject* car) const {
  if (car == nullptr || !car->ActiveInHierarchy()) return false;
  // In the garage the car waits on the street unseen; held by a race's grid it is where it must be.
  if (auto* game = GetWorld().GetInstance<GameController>(); game != nullptr && game->onGarage) return false;
  auto* body = car->GetComponent<RigidBody>();
  return body != nullptr && !body->kinematic;
}

void CarRecovery::Awake() { GetWorld().SetInstance(*this); }

void CarRecovery::FixedUpdate() {
  GameObject* car = PlayerCar();
  if (recovering || !Watching(car)) {
    troubleTime = 0;
    return;
  }
  const Vec3 p = car->WorldPosition();
  const Vec3 up = car->WorldRotation() * Vec3::Up();
  onRoad = OnAnyRoad(roads, p.x, p.z, 0.5f);
  onRoof = up.y < kUprightLimit;
  const bool fallen = p.y < roadSurfaceY - fallenDepth;
  if (onRoad && !onRoof && !fallen) {
    troubleTime = 0;
    return;
  }
  troubleTime += GetWorld().DeltaTime();
  const float limit = fallen ? fallenSeconds : (onRoof ? onRoofSeconds : offRoadSeconds);
  if (troubleTime >= limit) RecoverNow();
}

void CarRecovery::RecoverNow() {
  if (recovering || PlayerCar() == nullptr) return;
  recovering = true;
  troubleTime = 0;
  StartSequence(Recover());
}

Sequence CarRecovery::Recover() {
  float alpha = 0;
  while (alpha < 1.0f) {
    co_await Wait(0.02f);
    alpha += kFadeStep;
    SetFade(fade.Get(), alpha);
  }
  if (GameObject* car = PlayerCar()) PutBack(*car);
  co_await Wait(0.1f);
  while (alpha > 0.0f) {
    co_await Wait(0.02f);
    alpha -= kFadeStep;
    SetFade(fade.Get(), alpha);
  }
  SetFade(fade.Get(), 0);
  recovering = false;
  ++recoveries;
}

void CarRecovery::PutBack(GameObject& car) {
  Vec3 heading = car.Forward();
  heading.y = 0;
  heading = heading.Length() > 1e-3f ? heading.Normalized() : Vec3::Forward();
  const Vec3 from = car.WorldPosition();
  const Spot spot = NearestRoadSpot(roads, from.x, from.z, heading);
  car.SetWorldPosition(spot.position + Vec3{0, roadSurfaceY + kDropHeight, 0});
  car.SetWorldRotation(Quat::LookRotation(spot.forward));
  if (auto* body = car.GetComponent<RigidBody>()) {
    body->velocity = Vec3{};
    body->angularVelocity = Vec3{};
  }
  std::ostringstream line;
  line << "carro de volta à rua: " << from.x << " " << from.y << " " << from.z << " -> " << spot.position.x << " "
       << spot.position.z;
  GetWorld().LogLine(line.str());
}

void CarRecovery::PlaceCar(const std::string& where) {
  std::istringstream in(where);
  float x = 0, z = 0, heading = 0, roll = 0;
  if (!(in >> x >> z >> heading)) {
    GetWorld().LogLine("PlaceCar: expected \"x z heading [roll]\", got \"" + where + "\"");
    return;
  }
  in >> roll;
  GameObject* car = PlayerCar();
  if (car == nullptr) return;
  car->SetWorldPosition({x, roadSurfaceY + kDropHeight + (roll != 0 ? 1.5f : 0.0f), z});
  car->SetWorldRotation(Quat::Euler(0, heading, 0) * Quat::Euler(0, 0, roll));
  if (auto* body = car->GetComponent<RigidBody>()) {
    body->velocity = Vec3{};
    body->angularVelocity = Vec3{};
  }
  troubleTime = 0;
}

}  // namespace g22

#include "game/online/PropertiesController.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/garage/CarController.h"
#include "game/garage/CarCustomParts.h"
#include "game/garage/ColorController.h"
#include "game/online/NetworkControllerScript.h"
#include "game/race/StartRaceScript.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"
#include "services/multiplayer/NetView.h"

namespace g22 {

G22_REFLECT(PropertiesController) {
  t.Op("SetColor", &PropertiesController::SetColor);
  t.Op("GetWheelOpt", &PropertiesController::GetWheelOpt);
  t.Op("SetWheelOpt", &PropertiesController::SetWheelOpt);
  t.Op("GetColor", &PropertiesController::GetColor);
  t.Op("GetWheel", &PropertiesController::GetWheel);
  t.Op("GetSusp", &PropertiesController::GetSusp);
  t.Op("IsMine", &PropertiesController::IsMine);
  t.Field("pView", &PropertiesController::pView);
  t.Field("R", &PropertiesController::R);
  t.Field("G", &PropertiesController::G);
  t.Field("B", &PropertiesController::B);
  t.Field("wheelOption", &PropertiesController::wheelOption);
  t.Field("suspLevel", &PropertiesController::suspLevel);
}

std::string CheckWheelOption(int option, int models) {
  if (option >= 0 && option < models) return {};
  return "wheel option " + std::to_string(option) + " is not one of the car's " + std::to_string(models) + " models";
}

std::string CheckSuspensionLevel(int level) {
  if (level >= 0 && level <= 3) return {};
  return "suspension level " + std::to_string(level) + " is outside 0-3";
}

std::string CheckColorChannel(float value) {
  if (std::isfinite(value) && value >= 0.0f && value <= 1.0f) return {};
  return "colour channel " + std::to_string(value) + " is not within 0-1";
}

namespace {

// Wheel models on this car: the children of its first wheel holder.
int WheelModels(const GameObject& car) {
  auto* parts = car.GetComponent<CarCustomParts>();
  GameObject* holder = parts != nullptr ? parts->WheelFL.Get() : nullptr;
  return holder != nullptr ? static_cast<int>(holder->ChildCount()) : 0;
}

}  // namespace

void PropertiesController::Awake() {
  if (auto* view = Object().GetComponent<NetView>()) view->AddObserved(*this);
}

void PropertiesController::OnEnable() {
  CallLater("GetWheelOpt", 1.0f);
  CallLater("SetWheelOpt", 2.0f);
}

void PropertiesController::Start() {
  pView = Object().GetComponent<NetView>();
  TakeDriverSeat();
  SetColor();
}

bool PropertiesController::IsMine() const {
  NetView* view = pView.Get();
  return view != nullptr && view->IsMine();
}

// The template is the same on both devices; the owner's copy is driven by the player, the other one only
// follows the poses the view receives.
void PropertiesController::TakeDriverSeat() {
  auto* vehicle = Object().GetComponent<VehicleController>();
  if (IsMine()) {
    Object().SetTag("Cars");
    if (vehicle != nullptr) {
      vehicle->driver = Driver::Player;
      VehicleCustomization::SetActivePlayerVehicle(GetWorld(), vehicle);
    }
    return;
  }
  if (vehicle != nullptr) vehicle->driver = Driver::Remote;
  if (auto* body = Object().GetComponent<RigidBody>()) body->kinematic = true;
}

void PropertiesController::SetColor() {
  if (!IsMine()) return;
  auto* colors = GetWorld().GetInstance<ColorController>();
  if (colors == nullptr) return;
  const Color c = colors->GetColorChoosed();
  R = c.r;
  G = c.g;
  B = c.b;
}

void PropertiesController::GetWheelOpt() {
  if (!IsMine()) return;
  if (auto* tuning = Object().GetComponent<CarController>()) {
    wheelOption = tuning->GetWheelOptNt();
    suspLevel = tuning->GetSuspLevelNT();
  }
}

void PropertiesController::SetWheelOpt() {
  World& w = GetWorld();
  const bool mine = IsMine();
  if (!mine) w.LogLine("Passou aqui... OptRoda: " + std::to_string(wheelOption));
  GameObject& root = Object().Root();
  auto* values = root.GetComponent<PropertiesController>();
  if (values == nullptr) values = this;
  if (auto* parts = root.GetComponent<CarCustomParts>()) parts->SetWheelOptions(values->wheelOption);
  auto* tuning = root.GetComponent<CarController>();
  if (tuning == nullptr) return;
  // The suspension operation of the garage acts on the current car and saves it; the other player's copy
  // only takes the ride height on itself.
  if (mine)
    tuning->SetSuspensioLevel(values->suspLevel);
  else
    tuning->ApplySuspensionLook(values->suspLevel);
}

void PropertiesController::Refuse(const std::string& what) {
  // A peer that keeps sending a bad value would fill the log at the stream's rate: say it once per change.
  if (what == lastRefusal_) return;
  lastRefusal_ = what;
  GetWorld().LogLine("car " + Object().Name() + ": refused from the network: " + what);
}

void PropertiesController::OnNetSerializeView(NetStream& stream) {
  if (stream.IsWriting()) {
    stream.SendNext(R);
    stream.SendNext(G);
    stream.SendNext(B);
    stream.SendNext(static_cast<int32_t>(wheelOption));
    stream.SendNext(static_cast<int32_t>(suspLevel));
    return;
  }
  // Each value is taken in order; a value of the wrong type ends the read, and what was not read keeps what
  // it had. A value of the right type but outside what a car can show is refused alone.
  float channels[3] = {R, G, B};
  float* fields[3] = {&R, &G, &B};
  for (int i = 0; i < 3; ++i) {
    if (!stream.ReceiveNext(channels[i])) {
      Refuse(stream.Error());
      return;
    }
    if (std::string why = CheckColorChannel(channels[i]); !why.empty())
      Refuse(why);
    else
      *fields[i] = channels[i];
  }
  int32_t wheel = wheelOption;
  if (!stream.ReceiveNext(wheel)) {
    Refuse(stream.Error());
    return;
  }
  if (std::string why = CheckWheelOption(wheel, WheelModels(Object())); !why.empty())
    Refuse(why);
  else
    wheelOption = wheel;
  int32_t susp = suspLevel;
  if (!stream.ReceiveNext(susp)) {
    Refuse(stream.Error());
    return;
  }
  if (std::string why = CheckSuspensionLevel(susp); !why.empty())
    Refuse(why);
  else
    suspLevel = susp;
}

void PropertiesController::OnTriggerEnter(GameObject& other) {
  if (!other.CompareTag("Chegada01")) return;
  // A car decides its race once: rolling back out over the line and in again is no second arrival (it paid
  // and scored a second time, as a loss).
  if (crossed_) return;
  crossed_ = true;
  World& w = GetWorld();
  auto* net = w.GetInstance<NetworkControllerScript>();
  if (net == nullptr) return;
  bool isWinner = false;
  std::string message = "Você perdeu";
  if (!net->GetRaceStatus()) {
    net->SetRaceFinished();
    isWinner = true;
    message = "Você ganhou";
  }
  if (!IsMine()) return;
  w.LogLine(message);
  if (GameObject* holder = net->RachaOfflineScript.Get()) {
    if (auto* race = holder->GetComponent<StartRaceScript>()) race->OnlineRaceFinished(isWinner);
  }
}

}  // namespace g22

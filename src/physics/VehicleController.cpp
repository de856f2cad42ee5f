#include "physics/VehicleController.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"

namespace g22 {

namespace {

// The drivetrain's calibration. The game's torque numbers (2000-6500) are the package's own unit: the stock
// 2000 pulls with kStockPull newtons in top gear, and the pull grows with a power of the torque below one so the
// top tunings stay drivable (a stock gol does 0-100 km/h in about 10 s, a fully tuned camaro in about 4 s).
// The gear ratios are laid out for maxSpeed, so a car with a higher limit and the same torque keeps the pull
// per gear and only shifts later.
constexpr float kIdleRpm = 900.0f;
constexpr float kRedlineRpm = 7000.0f;
constexpr float kFirstGearRatio = 3.3f;
constexpr float kTopGearOverspeed = 1.06f;  // the rev limit in top gear sits this far above maxSpeed
constexpr float kStockTorque = 2000.0f;
constexpr float kStockPull = 1900.0f;
constexpr float kTorqueExponent = 0.3f;
constexpr float kResistanceShare = 0.5f;  // share of the top-gear pull that drag eats at maxSpeed
constexpr float kRollingResistance = 300.0f;
// Engine braking with the throttle closed, as a share of the engine's own pull in the gear engaged: strongest
// in the low gears and high in the revs, as in a real car coasting in gear.
constexpr float kEngineBrakeShare = 0.45f;
constexpr float kRestSpeed = 1.2f;   // m/s: below this a released car is braked to rest instead of creeping
constexpr float kRestBrake = 0.25f;  // share of the service brake that holds it there
constexpr float kBrakeForce = 12000.0f;
constexpr float kHandbrakeForce = 8000.0f;
constexpr float kReverseSpeed = 30.0f / 3.6f;
constexpr float kMaxSteer = 35.0f * kDeg2Rad;
constexpr float kTurboBoost = 0.18f;
constexpr float kNitrousBoost = 0.4f;
constexpr float kNitrousOverspeed = 1.1f;
constexpr float kNitrousRefill = 1.5f;  // amount per second while the boost is off
constexpr float kLimiterBand = 0.015f;  // share of maxSpeed over which the limiter closes

float TorqueShape(float rpm) {
  float x = (rpm - 4800.0f) / 3800.0f;
  return std::clamp(0.72f + 0.28f * (1.0f - x * x), 0.5f, 1.0f);
}

}  // namespace

G22_REFLECT(VehicleController) {
  t.Field("maxSpeed", &VehicleController::maxSpeed);
  t.Field("engineTorque", &VehicleController::engineTorque);
  t.Field("useExhaustFlames", &VehicleController::useExhaustFlames);
  t.Field("useTurbo", &VehicleController::useTurbo);
  t.Field("useNitrous", &VehicleController::useNitrous);
  t.Field("nitrousAmount", &VehicleController::nitrousAmount);
  t.Field("nitrousConsumption", &VehicleController::nitrousConsumption);
  t.Field("clutchInertia", &VehicleController::clutchInertia);
  t.Field("gearShiftingDelay", &VehicleController::gearShiftingDelay);
  t.Field("totalGears", &VehicleController::totalGears);
  t.Field("frontSuspensionDistance", &VehicleController::frontSuspensionDistance);
  t.Field("rearSuspensionDistance", &VehicleController::rearSuspensionDistance);
  t.Field("currentGear", &VehicleController::currentGear);
  t.Field("engineRpm", &VehicleController::engineRpm);
  t.Field("speedKmh", &VehicleController::speedKmh);
  t.Field("nitrousActive", &VehicleController::nitrousActive);
}

void VehicleController::SetNitrous(bool enabled, float consumption) {
  useNitrous = enabled;
  nitrousAmount = 100.0f;
  nitrousConsumption = consumption;
}

void VehicleController::OnEnable() {
  // A car shown again is usually put somewhere else first: the road it last stood on says nothing any more.
  wheelsOnGround = 0;
  groundNormal = {};
  wheelCentresKnown = false;
  if (driver == Driver::Player) VehicleCustomization::SetActivePlayerVehicle(GetWorld(), this);
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->AddVehicle(*this);
}

void VehicleController::OnDisable() {
  if (auto* p = PhysicsWorld::Of(GetWorld())) p->RemoveVehicle(*this);
}

// The physics world runs the drivetrain in its own substeps (UpdateDrive); nothing to do per component step.
void VehicleController::FixedUpdate() {}

float VehicleController::GearTopSpeed(int gear) const {
  int n = std::max(totalGears, 1);
  gear = std::clamp(gear, 1, n);
  float ratio = n == 1 ? 1.0f : std::pow(kFirstGearRatio, static_cast<float>(n - gear) / static_cast<float>(n - 1));
  return std::max(maxSpeed, 1.0f) / 3.6f * kTopGearOverspeed / ratio;
}

CarInput ReadPlayerCarInput(const Input& in) {
  CarInput c;
  c.throttle = in.GetAxis("Vertical");
  c.steer = in.GetAxis("Horizontal");
  c.handbrake = in.GetKey("space");
  c.nitrous = in.GetKey("shift");
  return c;
}

void VehicleController::TakeDriverInput() {
  if (driver == Driver::Player) input = ReadPlayerCarInput(GetWorld().GetInput());
}

VehicleController::DriveCommand VehicleController::UpdateDrive(float forwardSpeed, float dt) {
  DriveCommand cmd;
  const float v = forwardSpeed;
  const int gears = std::max(totalGears, 1);
  const float topSpeed = std::max(maxSpeed, 1.0f) / 3.6f;
  float throttle = std::clamp(input.throttle, -1.0f, 1.0f);
  float brake = std::clamp(input.brake, 0.0f, 1.0f);

  // Forward throttle while rolling back brakes first, and the other way round.
  float drive = 0;
  if (throttle > 0) {
    if (v < -1.0f)
      brake = std::max(brake, throttle);
    else
      drive = throttle;
  } else if (throttle < 0) {
    if (v > 1.0f)
      brake = std::max(brake, -throttle);
    else
      drive = throttle;
  }
  if (drive > 0 && reversing_) {
    reversing_ = false;
    currentGear = targetGear_ = 1;
  } else if (drive < 0 && !reversing_) {
    reversing_ = true;
    shiftTimer_ = clutchTimer_ = 0;
  }

  // Automatic gearbox: no drive for gearShiftingDelay, then the clutch takes clutchInertia to bite.
  if (reversing_) {
    currentGear = -1;
  } else {
    currentGear = std::clamp(currentGear, 1, gears);
    if (shiftTimer_ > 0) {
      shiftTimer_ -= dt;
      if (shiftTimer_ <= 0) {
        shiftTimer_ = 0;
        currentGear = targetGear_;
        clutchTimer_ = std::max(clutchInertia, 0.0f);
      }
    } else {
      int next = currentGear;
      if (currentGear < gears && drive > 0 && v >= 0.95f * GearTopSpeed(currentGear))
        next = currentGear + 1;
      else if (currentGear > 1 && v < 0.7f * GearTopSpeed(currentGear - 1))
        next = currentGear - 1;
      if (next != currentGear) {
        targetGear_ = next;
        if (gearShiftingDelay > 0) {
          shiftTimer_ = gearShiftingDelay;
        } else {
          currentGear = next;
          clutchTimer_ = std::max(clutchInertia, 0.0f);
        }
      }
    }
  }
  float clutch = 1.0f;
  if (clutchTimer_ > 0) {
    clutch = clutchInertia > 0 ? std::clamp(1.0f - clutchTimer_ / clutchInertia, 0.0f, 1.0f) : 1.0f;
    clutchTimer_ = std::max(clutchTimer_ - dt, 0.0f);
  }
  bool shifting = shiftTimer_ > 0;

  int gear = reversing_ ? 1 : currentGear;
  float gearTop = GearTopSpeed(gear);
  float ratio = GearTopSpeed(gears) / gearTop;
  float revs = std::fabs(v) / gearTop;
  float rpm = kIdleRpm + (kRedlineRpm - kIdleRpm) * revs;
  // A slipping clutch lets the engine rev up from a standstill.
  if (!shifting) rpm = std::max(rpm, kIdleRpm + std::fabs(drive) * 2600.0f * (gear == 1 ? 1.0f : 0.3f));
  engineRpm = std::min(rpm, kRedlineRpm);

  float spoolTarget = useTurbo && drive > 0.3f && !shifting ? 1.0f : 0.0f;
  turboSpool_ += std::clamp(spoolTarget - turboSpool_, -3.0f * dt, 1.5f * dt);
  float turbo = useTurbo ? kTurboBoost * turboSpool_ * std::clamp((engineRpm - 2000.0f) / 2500.0f, 0.0f, 1.0f) : 0;

  nitrousActive = useNitrous && input.nitrous && nitrousAmount > 0 && drive > 0;
  if (nitrousActive) {
    nitrousAmount = std::max(nitrousAmount - nitrousConsumption * dt, 0.0f);
  } else if (!input.nitrous) {
    nitrousAmount = std::min(nitrousAmount + kNitrousRefill * dt, 100.0f);
  }

  const float basePull = kStockPull * std::pow(std::max(engineTorque, 0.0f) / kStockTorque, kTorqueExponent);
  const float pull = basePull * TorqueShape(engineRpm) * (1.0f + turbo);
  if (drive > 0 && !shifting && revs < 1.0f) {
    float limit = topSpeed * (nitrousActive ? kNitrousOverspeed : 1.0f);
    float limiter = std::clamp((limit - v) / (kLimiterBand * limit), 0.0f, 1.0f);
    cmd.wheelForce = pull * ratio * drive * clutch * limiter * (nitrousActive ? 1.0f + kNitrousBoost : 1.0f);
  } else if (drive < 0) {
    float limiter = std::clamp((kReverseSpeed + v) / (0.1f * kReverseSpeed), 0.0f, 1.0f);
    cmd.wheelForce = pull * ratio * drive * limiter;
  }
  const bool released = drive == 0 && brake == 0;
  if (released && std::fabs(v) < kRestSpeed) brake = kRestBrake * (1.0f - std::fabs(v) / kRestSpeed * 0.5f);
  cmd.brakeForce = brake * kBrakeForce;
  cmd.handbrakeForce = input.handbrake ? kHandbrakeForce : 0.0f;
  cmd.steerAngle = std::clamp(input.steer, -1.0f, 1.0f) * kMaxSteer;
  // Drag grows with the square of speed and is sized from the car's own pull at maxSpeed, so every tuning
  // reaches its limit and coasts down at a believable rate.
  float topPull = basePull * TorqueShape(kIdleRpm + (kRedlineRpm - kIdleRpm) / kTopGearOverspeed);
  float s = v / topSpeed;
  cmd.resistance =
      kResistanceShare * std::max(topPull, 0.0f) * s * s + (std::fabs(v) > 0.1f ? kRollingResistance : 0.0f);
  if (released && !reversing_ && !shifting)
    cmd.resistance += kEngineBrakeShare * basePull * ratio * clutch * (0.3f + 0.7f * std::min(revs, 1.0f));
  speedKmh = std::fabs(v) * 3.6f;
  return cmd;
}

namespace VehicleCustomization {

namespace {
// The package keeps its active player vehicle per world; a small holder component on no object would be
// overkill, so the world's instance table carries it under its own name.
struct ActiveVehicleSlot {
  Ref<VehicleController> vehicle;
};
}  // namespace

VehicleController* ActivePlayerVehicle(World& world) {
  auto* slot = world.GetService<ActiveVehicleSlot>();
  return slot ? slot->vehicle.Get() : nullptr;
}

void SetActivePlayerVehicle(World& world, VehicleController* v) {
  auto* slot = world.GetService<ActiveVehicleSlot>();
  if (slot == nullptr) {
    world.SetService(std::make_shared<ActiveVehicleSlot>());
    slot = world.GetService<ActiveVehicleSlot>();
  }
  slot->vehicle = Ref<VehicleController>(v);
}

void SetFrontSuspensionDistance(World& world, float distance) {
  if (VehicleController* v = ActivePlayerVehicle(world)) v->frontSuspensionDistance = distance;
}

void SetRearSuspensionDistance(World& world, float distance) {
  if (VehicleController* v = ActivePlayerVehicle(world)) v->rearSuspensionDistance = distance;
}

}  // namespace VehicleCustomization

}  // namespace g22

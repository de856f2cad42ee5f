// The drivable car's vehicle controller: the engine, gearbox, turbo, nitrous and suspension settings that
// tuning writes, and the driving model that turns them into motion on the car's rigid body.
#pragma once

#include <array>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "physics/CarInput.h"

namespace g22 {

class RigidBody;

// Who drives a car: the player's input, the AI driver, or the network (a remote car).
enum class Driver { None, Player, AI, Remote };

class VehicleController : public Component {
  G22_COMPONENT(VehicleController)
  // Settings (the car's scene object gives the stock values; tuning writes them).
  float maxSpeed = 150.0f;       // km/h
  float engineTorque = 2000.0f;  // the package's torque unit
  bool useExhaustFlames = false;
  bool useTurbo = false;
  bool useNitrous = false;
  float nitrousAmount = 100.0f;      // 0..100
  float nitrousConsumption = 25.0f;  // amount burnt per second of boost
  float clutchInertia = 0.25f;       // seconds the clutch takes to bite again
  float gearShiftingDelay = 0.5f;    // seconds without drive during a shift
  int totalGears = 5;
  float frontSuspensionDistance = 0.3f;  // rest length of the front springs, metres
  float rearSuspensionDistance = 0.3f;

  Driver driver = Driver::None;
  // Live state, for the front end and the tests.
  int currentGear = 1;
  float engineRpm = 800.0f;
  float speedKmh = 0.0f;
  bool nitrousActive = false;
  // This step's controls, written by the car's driver before the step; the player's are read from the
  // world's input at the start of every step (TakeDriverInput).
  CarInput input;
  // Where the wheels meet the road, for the front end's drop shadow: the mean contact point and surface normal
  // of the wheels that touch, and how many do (none: in the air, and the point is the last one seen; a zero
  // normal: no road seen since the car was enabled).
  Vec3 groundPoint{}, groundNormal{};
  int wheelsOnGround = 0;
  // Each wheel's centre as its spring holds it, in the car's frame (metres along its up axis), written after
  // every physics step: front left, front right, rear left, rear right.
  std::array<float, 4> wheelCentreHeights{};
  bool wheelCentresKnown = false;
  // The drawn car, for the front end (set by whoever builds the car): it draws each wheel holder at its wheel's
  // centre, so the tyres stand on the road, and the body `wheelVisualHeight` below the wheels' mean, as it is
  // modelled. The objects themselves are never moved.
  ObjectRef bodyVisual;
  std::array<ObjectRef, 4> wheelVisuals;
  float wheelVisualHeight = 0.33f;

  // Enables or disables nitrous, fills it to 100 and sets how fast it burns.
  void SetNitrous(bool enabled, float consumption);

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  // The physics world calls this once at the start of every fixed step, before the substeps: a player's
  // car takes its controls from the world's input; every other driver has written `input` itself.
  void TakeDriverInput();

  // What the drivetrain asks of the wheels for one physics substep.
  struct DriveCommand {
    float wheelForce = 0;      // newtons at the contact patches, all driven wheels together (negative: reverse)
    float brakeForce = 0;      // newtons of service brake, all wheels together
    float handbrakeForce = 0;  // newtons on the rear wheels
    float steerAngle = 0;      // radians, positive turns right
    float resistance = 0;      // newtons of air and rolling drag against the motion
  };
  // Advances the engine, gearbox, turbo and nitrous by `dt` at the car's forward speed (m/s) and says what
  // the wheels must do. The physics world calls it every substep of a car it simulates.
  DriveCommand UpdateDrive(float forwardSpeed, float dt);
  // The speed (m/s) at the rev limit in a gear, from the gear ratios laid out for maxSpeed.
  float GearTopSpeed(int gear) const;

 private:
  float shiftTimer_ = 0;   // time left without drive in a running shift
  float clutchTimer_ = 0;  // time left until the clutch bites fully after a shift
  int targetGear_ = 1;
  float turboSpool_ = 0;  // 0..1
  bool reversing_ = false;
};

// True: the vehicle controller drives its car through the physics world.
bool VehicleHasDrivingModel();

// The vehicle package's customization operations: they act on the vehicle the package holds as the
// active player vehicle (the player's car that was enabled last).
namespace VehicleCustomization {
VehicleController* ActivePlayerVehicle(World& world);
void SetActivePlayerVehicle(World& world, VehicleController* v);
void SetFrontSuspensionDistance(World& world, float distance);
void SetRearSuspensionDistance(World& world, float distance);
}  // namespace VehicleCustomization

}  // namespace g22

#include "physics/VehicleController.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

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
  if (driver == Driver::Player) VehicleCustomization::SetActivePlayerVehicle(GetWorld(), this);
}

void VehicleController::OnDisable() {}

void VehicleController::FixedUpdate() {}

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

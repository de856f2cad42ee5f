/*
 * Gives the garage model its wheels, ride height and paint by switching or moving child objects.
 * The wheel choice goes through the same helper as the drivable car, and the paint is requested
 * from ColorController shortly after each enable. Child 0 is taken as the body and child 1 as the
 * wheels, so the order of the children matters.
 */
#include "game/garage/MockupController.h"

#include <array>

#include "engine/World.h"
#include "game/garage/CarCustomParts.h"
#include "game/garage/ColorController.h"

namespace g22 {

void MockupController::Awake() { GetWorld().SetInstance(*this); }

void MockupController::Start() {
  if (GameObject* body = Object().Child(0)) ChassiTransform = body->Ref();
  if (GameObject* wheels = Object().Child(1)) WheelTransforms = wheels->Ref();
}

void MockupController::OnEnable() { CallLater("CallColor", 0.03f); }

void MockupController::CallColor() {
  if (ColorController* paint = GetWorld().GetInstance<ColorController>()) paint->SetColorStart();
}

void MockupController::SetWheelOptions(int optWheel) {
  ShowWheelOption(GetWorld(), {WheelFL, WheelFR, WheelRL, WheelRR}, optWheel);
}

// Lowers the body and raises the wheels by the same distance: level 2 puts the body at y -0.05 and
// the wheels at y 0.05. The positions are set, not added to, so repeating a level does not sink
// the car further. A level outside 1 to 3 leaves the present height.
void MockupController::SetDistanceWheelFromCar(int level) {
  constexpr std::array<float, 3> kDrop{0.025f, 0.05f, 0.075f};
  if (level < 1 || level > 3) return;
  const float d = kDrop[static_cast<size_t>(level - 1)];
  // The load can reach here before this component's first frame: fall back to the children themselves.
  GameObject* body = ChassiTransform ? ChassiTransform.Get() : Object().Child(0);
  GameObject* wheels = WheelTransforms ? WheelTransforms.Get() : Object().Child(1);
  if (body) body->SetLocalPosition({0, -d, 0});
  if (wheels) wheels->SetLocalPosition({0, d, 0});
}

G22_REFLECT(MockupController) {
  t.Getter("Instance", [](const MockupController& c) {
    return Ref<MockupController>(c.GetWorld().GetInstance<MockupController>());
  });
  t.Field("WheelTransforms", &MockupController::WheelTransforms);
  t.Field("ChassiTransform", &MockupController::ChassiTransform);
  t.Field("WheelFL", &MockupController::WheelFL);
  t.Field("WheelFR", &MockupController::WheelFR);
  t.Field("WheelRL", &MockupController::WheelRL);
  t.Field("WheelRR", &MockupController::WheelRR);
  t.Op("SetWheelOptions", &MockupController::SetWheelOptions);
  t.Op("SetDistanceWheelFromCar", &MockupController::SetDistanceWheelFromCar);
  t.Op("CallColor", &MockupController::CallColor);
}

}  // namespace g22

// A drivable car's wheel models: shows one wheel option on all four wheels; also used on networked cars.
#pragma once

#include <array>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class CarCustomParts : public Component {
  G22_COMPONENT(CarCustomParts)

  ObjectRef WheelTransforms;
  ObjectRef ChassiTransform;
  ObjectRef WheelFL;
  ObjectRef WheelFR;
  ObjectRef WheelRL;
  ObjectRef WheelRR;

  void Awake() override;
  void Start() override;

  void SetWheelOptions(int optWheel);
};

// Shows wheel model `optWheel` on the four holders; shared by the drivable car and the mock-up. A stored option
// that is no child index of a holder keeps the nearest model that exists shown and logs the bad value.
void ShowWheelOption(World& world, const std::array<ObjectRef, 4>& holders, int optWheel);

}  // namespace g22

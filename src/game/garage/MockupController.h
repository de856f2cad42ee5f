// A garage mock-up's look: which wheel model is shown, how low the body sits, and a repaint when it is shown.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class MockupController : public Component {
  G22_COMPONENT(MockupController)

  ObjectRef WheelTransforms;
  ObjectRef ChassiTransform;
  ObjectRef WheelFL;
  ObjectRef WheelFR;
  ObjectRef WheelRL;
  ObjectRef WheelRR;

  void Awake() override;
  void Start() override;
  void OnEnable() override;

  void SetWheelOptions(int optWheel);
  void SetDistanceWheelFromCar(int level);
  // The repaint run 0.03 s after the mock-up is shown.
  void CallColor();
};

}  // namespace g22

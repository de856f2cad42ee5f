// The shared paint material of the cars: repaints it with the current car's saved colour and saves new colours.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Material.h"

namespace g22 {

class ColorController : public Component {
  G22_COMPONENT(ColorController)

  Material* mainMaterialCars = nullptr;
  Color mainColor{0, 0, 0, 1};
  Color colorReturn{0, 0, 0, 1};
  std::string carChoosed;
  float R = 0, G = 0, B = 0;
  float retR = 0, retG = 0, retB = 0;

  void Start() override;

  void SetColorStart();
  void SaveColor(Color colorChoosed);
  Color GetColorChoosed();
};

}  // namespace g22

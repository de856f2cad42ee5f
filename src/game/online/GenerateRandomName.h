// Draws the made-up nickname shown for the computer car in a race presented as an online one.
#pragma once

#include <string>

#include "engine/Component.h"

namespace g22 {

class GenerateRandomName : public Component {
  G22_COMPONENT(GenerateRandomName)
  std::string nameGenerated;

  std::string GenerateName();

  void Start() override;
};

}  // namespace g22

// A shared material: renderers that use it all show its colour, so recolouring it repaints them together.
#pragma once

#include <string>

#include "engine/Math.h"

namespace g22 {

struct Material {
  std::string name;
  Color color = Color::White();
  float metallic = 0.3f;
  float smoothness = 0.6f;
};

}  // namespace g22

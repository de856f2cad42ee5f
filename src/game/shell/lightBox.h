// The three lamps of one traffic light, for the traffic-light controller.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class lightBox : public Component {  // NOLINT(readability-identifier-naming): the scene's own name
  G22_COMPONENT(lightBox)

  ObjectRef redLight;
  ObjectRef yellowLight;
  ObjectRef greenLight;
};

}  // namespace g22

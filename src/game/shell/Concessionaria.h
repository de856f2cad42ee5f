// The garage entrance in the city: offers the enter-garage button while the player's car is inside its volume.
#pragma once

#include "engine/Component.h"

namespace g22 {

class Concessionaria : public Component {
  G22_COMPONENT(Concessionaria)

  void OnTriggerEnter(GameObject& other) override;
  void OnTriggerExit(GameObject& other) override;
};

}  // namespace g22

// Blinks a set of lamps, all together or even and odd ones in turn, for as long as the object is shown.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Sequence.h"

namespace g22 {

class lightBlink : public Component {  // NOLINT(readability-identifier-naming): the scene's own name
  G22_COMPONENT(lightBlink)

  int i = 0;
  float blinkTime = 0.0f;
  std::vector<ObjectRef> blinkLight;
  bool alternateBlink = false;

  void Start() override;

 private:
  Sequence BlinkTogether();
  Sequence BlinkAlternate();
  // Lamps at even indices get `even`, odd ones `odd`.
  void SetLamps(bool even, bool odd);
};

}  // namespace g22

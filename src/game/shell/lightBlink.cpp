/*
 * Start picks one of two endless sequences, and both switch between two lamp patterns through
 * SetLamps, waiting blinkTime after each change.
 */
#include "game/shell/lightBlink.h"

#include "game/shell/LampPhase.h"

namespace g22 {

// alternateBlink is read just here, so changing it later does not switch a running sequence.
void lightBlink::Start() { StartSequence(alternateBlink ? BlinkAlternate() : BlinkTogether()); }

// With three lamps, SetLamps(true, false) lights 0 and 2, darkens 1 and leaves i at 3.
void lightBlink::SetLamps(bool even, bool odd) {
  for (i = 0; i < static_cast<int>(blinkLight.size()); ++i) {
    if (GameObject* lamp = blinkLight[static_cast<size_t>(i)].Get()) lamp->SetActive(i % 2 == 0 ? even : odd);
  }
}

Sequence lightBlink::BlinkTogether() {
  for (;;) {
    SetLamps(true, true);
    co_await LampPhase{blinkTime};
    SetLamps(false, false);
    co_await LampPhase{blinkTime};
  }
}

Sequence lightBlink::BlinkAlternate() {
  for (;;) {
    SetLamps(true, false);
    co_await LampPhase{blinkTime};
    SetLamps(false, true);
    co_await LampPhase{blinkTime};
  }
}

G22_REFLECT(lightBlink) {
  t.Field("i", &lightBlink::i);
  t.Field("blinkTime", &lightBlink::blinkTime);
  t.Field("blinkLight", &lightBlink::blinkLight);
  t.Field("alternateBlink", &lightBlink::alternateBlink);
}

}  // namespace g22

/*
 * Runs one endless sequence over two groups of traffic lights. Each step chooses red, yellow and
 * green for both axes, and SetPattern hands the choice through SetAxis to the lamps, which are
 * switched by activating or deactivating their objects. Empty references are skipped, so a light
 * may lack a lamp.
 */
#include "game/shell/TrafficLightControl.h"

#include "game/shell/LampPhase.h"

namespace g22 {

namespace {

void SetLamp(const ObjectRef& lamp, bool on) {
  if (GameObject* g = lamp.Get()) g->SetActive(on);
}

}  // namespace

void TrafficLightControl::Start() { StartSequence(Cycle()); }

void TrafficLightControl::SetAxis(std::vector<Ref<lightBox>>& axis, Lamps lamps) {
  // The counter is the reflected field i, shared by both axes, so after SetPattern it holds the
  // size of zAxis.
  for (i = 0; i < static_cast<int>(axis.size()); ++i) {
    lightBox* box = axis[static_cast<size_t>(i)].Get();
    if (box == nullptr) continue;
    SetLamp(box->redLight, lamps.red);
    SetLamp(box->yellowLight, lamps.yellow);
    SetLamp(box->greenLight, lamps.green);
  }
}

void TrafficLightControl::SetPattern(Lamps x, Lamps z) {
  SetAxis(xAxis, x);
  SetAxis(zAxis, z);
}

// Called from outside, a pattern lasts only until Cycle takes its next step.
void TrafficLightControl::allowXdirection() { SetPattern({false, false, true}, {true, false, false}); }
void TrafficLightControl::allowZdirection() { SetPattern({true, false, false}, {false, false, true}); }
void TrafficLightControl::allowWaiting() { SetPattern({false, true, false}, {false, true, false}); }

// With lightTime 10 and transitionTime 2, one round takes 10 + 2 + 10 + 2 = 24.
Sequence TrafficLightControl::Cycle() {
  for (;;) {
    allowXdirection();
    co_await LampPhase{lightTime};
    allowWaiting();
    co_await LampPhase{transitionTime};
    allowZdirection();
    co_await LampPhase{lightTime};
    allowWaiting();
    co_await LampPhase{transitionTime};
  }
}

G22_REFLECT(TrafficLightControl) {
  t.Op("allowXdirection", &TrafficLightControl::allowXdirection);
  t.Op("allowZdirection", &TrafficLightControl::allowZdirection);
  t.Op("allowWaiting", &TrafficLightControl::allowWaiting);
  t.Field("zAxis", &TrafficLightControl::zAxis);
  t.Field("xAxis", &TrafficLightControl::xAxis);
  t.Field("i", &TrafficLightControl::i);
  t.Field("lightTime", &TrafficLightControl::lightTime);
  t.Field("transitionTime", &TrafficLightControl::transitionTime);
}

}  // namespace g22

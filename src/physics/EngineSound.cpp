/*
 * Plays a looping clip on the object's AudioSource while the component is enabled, and on each
 * update sets its pitch from the engineRpm of the VehicleController on the root object.
 */
#include "physics/EngineSound.h"

#include <algorithm>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/VehicleController.h"

namespace g22 {

G22_REFLECT(EngineSound) { t.Field("idlePitch", &EngineSound::idlePitch); }

void EngineSound::OnEnable() {
  auto* source = Object().GetComponent<AudioSource>();
  if (source == nullptr) return;
  if (!source->clip) source->clip = GetWorld().FindClip("engine_loop");
  source->loop = true;
  source->Play();
}

void EngineSound::OnDisable() {
  if (auto* source = Object().GetComponent<AudioSource>()) source->Stop();
}

void EngineSound::Update() {
  auto* source = Object().GetComponent<AudioSource>();
  auto* car = Object().Root().GetComponent<VehicleController>();
  if (source == nullptr || car == nullptr) return;
  // With the defaults 2600 rpm gives 0.7 + 0.5 = 1.2, and the 2.2 cap is reached at 7800.
  source->pitch = std::clamp(idlePitch + car->engineRpm / revsPerPitch, 0.5f, 2.2f);
}

}  // namespace g22

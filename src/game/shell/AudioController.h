// The menu music: one theme repeated without end, loud in the garage and while paused, quiet on the street.
#pragma once

#include <memory>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Component.h"

namespace g22 {

class AudioController : public Component {
  G22_COMPONENT(AudioController)

  static constexpr float kLoudVolume = 1.0f;
  static constexpr float kStreetVolume = 0.2f;

  Ref<AudioSource> audioEngine;
  bool isPaused = false;
  bool isMuted = false;
  std::shared_ptr<const AudioClip> themeMenu01;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  void PlayThemeSound();
  void IsMutedMusic(bool b);
  void IsPaused(bool b) { isPaused = b; }
};

}  // namespace g22

// Interface sounds and the race countdown beeps, each played once on the component's own source.
#pragma once

#include <memory>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Component.h"

namespace g22 {

class SFXScript : public Component {
  G22_COMPONENT(SFXScript)

  std::shared_ptr<const AudioClip> startSound;
  std::shared_ptr<const AudioClip> clickButton;
  std::shared_ptr<const AudioClip> backButton;
  std::shared_ptr<const AudioClip> numberBip;
  std::shared_ptr<const AudioClip> startBip;
  Ref<AudioSource> audioEngine;

  void Awake() override;
  void Start() override;

  void NumbersBip() { Play(numberBip); }
  void StartBip() { Play(startBip); }
  void StartGame() { Play(startSound); }
  void ClickButton() { Play(clickButton); }
  void ClickBack() { Play(backButton); }

 private:
  void Play(const std::shared_ptr<const AudioClip>& clip);
};

}  // namespace g22

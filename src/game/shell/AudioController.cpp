/*
 * Keeps the theme going by polling: FixedUpdate restarts it when the source has gone quiet and
 * picks the volume from the garage and pause flags. GameController writes isPaused directly and
 * calls IsMutedMusic, so a change of place or a pause is heard at the next fixed step.
 */
#include "game/shell/AudioController.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/shell/GameController.h"

namespace g22 {

void AudioController::Awake() { GetWorld().SetInstance(*this); }

void AudioController::Start() {
  audioEngine = Object().GetComponent<AudioSource>();
  PlayThemeSound();
}

void AudioController::FixedUpdate() {
  AudioSource* source = audioEngine.Get();
  if (source == nullptr) return;
  // The source never loops: the theme is started again as soon as it has ended.
  if (!source->IsPlaying() && !isMuted) PlayThemeSound();
  auto* game = GetWorld().GetInstance<GameController>();
  // Without a game controller the player counts as being on the street.
  const bool inGarage = game != nullptr && game->onGarage;
  source->volume = inGarage || isPaused ? kLoudVolume : kStreetVolume;
}

void AudioController::PlayThemeSound() {
  if (AudioSource* source = audioEngine.Get()) source->PlayOneShot(themeMenu01);
}

void AudioController::IsMutedMusic(bool b) {
  // The flag must stay set after the stop, or FixedUpdate would see a silent source and start the
  // theme again.
  isMuted = b;
  if (b) {
    if (AudioSource* source = audioEngine.Get()) source->Stop();
    return;
  }
  PlayThemeSound();
}

G22_REFLECT(AudioController) {
  t.Getter("Instance",
           [](const AudioController& c) { return Ref<AudioController>(c.GetWorld().GetInstance<AudioController>()); });
  t.Op("PlayThemeSound", &AudioController::PlayThemeSound);
  t.Op("IsMutedMusic", &AudioController::IsMutedMusic);
  t.Op("IsPaused", &AudioController::IsPaused);
  t.Field("audioEngine", &AudioController::audioEngine);
  t.Field("isPaused", &AudioController::isPaused);
  t.Field("isMuted", &AudioController::isMuted);
  t.Getter("themeMenu01", [](const AudioController& a) { return a.themeMenu01 ? a.themeMenu01->name : std::string(); });
}

}  // namespace g22

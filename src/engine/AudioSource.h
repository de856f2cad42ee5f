// A sound source: one-shot plays that end after their clip's length (real time), stop, and volume.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace g22 {

class AudioSource : public Component {
  G22_COMPONENT(AudioSource)
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;  // for `Play` of `clip` (car engines); one-shots never loop
  std::shared_ptr<const AudioClip> clip;

  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    double startRealTime = 0;
    uint64_t serial = 0;
  };

  void PlayOneShot(std::shared_ptr<const AudioClip> c);
  void Play();  // plays `clip` from its start (looping when `loop`)
  void Stop();
  bool IsPlaying() const;
  // Voices still sounding, for the front end's mixer.
  const std::vector<Voice>& Voices() const;
  int PlayCount() const { return playCount_; }
  std::string LastClipName() const { return lastClip_; }

 private:
  mutable std::vector<Voice> voices_;
  uint64_t serial_ = 0;
  int playCount_ = 0;
  std::string lastClip_;
};

}  // namespace g22

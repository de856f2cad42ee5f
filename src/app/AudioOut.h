// Plays the world's audio sources through SDL: mixes their voices on the main thread and queues the samples.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/Handle.h"

namespace g22 {
class World;
}

namespace g22::app {

class AudioOut {
 public:
  // False (and silent from then on) when no device opens; the game goes on without sound.
  // False, with why for the log, when there is no sound device; the game goes on silent.
  bool Init(std::string* why);
  void Shutdown();
  // Mixes from where the last call stopped up to a little past the world's real time.
  void Mix(World& world);
  bool Active() const { return device_ != 0; }
  // Silences the device and drops what it had queued (the game went to the background); false resumes.
  void SetPaused(bool paused);
  bool Paused() const;

 private:
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  double mixedUntil_ = -1;  // world real time the queue reaches
  WorldId world_;
  std::vector<float> acc_;
  std::vector<int16_t> out_;
};

}  // namespace g22::app

// Plays the world's audio sources through SDL: each frame hands the sounding voices to SDL's audio thread,
// which mixes them as the device asks for samples.
#pragma once

#include <SDL.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Handle.h"

namespace g22 {
class World;
}

namespace g22::app {

class AudioOut {
 public:
  AudioOut() = default;
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;
  ~AudioOut() { Shutdown(); }

  // False, with why for the log, when there is no sound device; the game goes on silent.
  bool Init(std::string* why);
  void Shutdown();
  // The voices sounding in the world now, for the audio thread to mix from.
  void Publish(World& world);
  bool Active() const { return device_ != 0; }
  // Silences the device and drops what it had queued (the game went to the background); false resumes.
  void SetPaused(bool paused);
  bool Paused() const;

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    double startRealTime = 0;
    bool looping = false;
    float pitch = 1;
    float volume = 1;
  };
  static void SDLCALL Callback(void* self, Uint8* stream, int bytes);
  // On the audio thread: `n` samples from where the last call stopped.
  void Fill(int16_t* out, size_t n);

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;

  std::mutex mutex_;  // guards what Publish hands over
  std::vector<Voice> published_;
  WorldId publishedWorld_;
  double publishedTime_ = -1;   // the world's real time at the last Publish
  uint64_t publishedTicks_ = 0;  // the performance counter then

  // The audio thread's own.
  std::vector<Voice> mixing_;
  WorldId mixingWorld_;
  double mixedUntil_ = -1;  // world real time the output has reached
  std::vector<float> acc_;
};

}  // namespace g22::app

#include "app/AudioOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22::app {

namespace {
constexpr double kLead = 0.06;       // how far ahead of the clock the queue is filled
constexpr double kMaxQueued = 0.25;  // more than this queued (frames ran faster than real time): start over
}  // namespace

bool AudioOut::Init(std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = std::string("no sound: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = rate_;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    *why = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOut::SetPaused(bool paused) {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  if (paused) SDL_ClearQueuedAudio(device_);
}

bool AudioOut::Paused() const { return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PAUSED; }

void AudioOut::Shutdown() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  device_ = 0;
}

void AudioOut::Mix(World& world) {
  if (device_ == 0) return;
  double now = world.RealTime();
  double queued = SDL_GetQueuedAudioSize(device_) / (2.0 * rate_);
  if (world.Id() != world_ || mixedUntil_ < 0 || mixedUntil_ < now - 0.1 || queued > kMaxQueued) {
    // A new world, a stall or a burst of fast frames: drop what is queued and resync to the clock.
    if (queued > kMaxQueued) SDL_ClearQueuedAudio(device_);
    world_ = world.Id();
    mixedUntil_ = now;
  }
  double until = now + kLead;
  if (until <= mixedUntil_) return;
  size_t n = static_cast<size_t>((until - mixedUntil_) * rate_);
  if (n == 0) return;
  acc_.assign(n, 0.0f);
  for (GameObject* o : world.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    auto* src = o->GetComponent<AudioSource>();
    if (src == nullptr) continue;
    for (const AudioSource::Voice& v : src->Voices()) {
      if (!v.clip || v.clip->Pcm().empty() || v.clip->sampleRate <= 0) continue;
      const std::span<const int16_t> pcm = v.clip->Pcm();
      bool looping = src->loop && v.clip == src->clip;
      double step = v.clip->sampleRate * static_cast<double>(std::max(0.05f, src->pitch)) / rate_;
      double pos = (mixedUntil_ - v.startRealTime) * v.clip->sampleRate * std::max(0.05f, src->pitch);
      float vol = std::clamp(src->volume, 0.0f, 1.0f) / 32768.0f;
      for (size_t i = 0; i < n; ++i, pos += step) {
        if (pos < 0) continue;
        size_t k = static_cast<size_t>(pos);
        if (k >= pcm.size()) {
          if (!looping) break;
          k %= pcm.size();
        }
        acc_[i] += pcm[k] * vol;
      }
    }
  }
  out_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    float s = acc_[i];
    s = s / (1.0f + std::fabs(s) * 0.25f);  // soft limit so stacked voices do not wrap around
    out_[i] = static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
  }
  SDL_QueueAudio(device_, out_.data(), static_cast<Uint32>(n * sizeof(int16_t)));
  mixedUntil_ += static_cast<double>(n) / rate_;
}

}  // namespace g22::app

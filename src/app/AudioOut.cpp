#include "app/AudioOut.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22::app {

namespace {
constexpr double kLead = 0.06;       // how far ahead of the world's clock the sound runs
constexpr double kMaxAhead = 0.25;   // further ahead than this (frames ran faster than real time): start over
constexpr double kMaxBehind = 0.1;   // further behind (a stall): skip to the clock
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
  want.callback = &AudioOut::Callback;
  want.userdata = this;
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
    SDL_CloseAudioDevice(device_);  // waits for the audio thread to leave the callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  device_ = 0;
}

void AudioOut::Publish(World& world) {
  if (device_ == 0) return;
  std::vector<Voice> voices;
  for (GameObject* o : world.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    auto* src = o->GetComponent<AudioSource>();
    if (src == nullptr) continue;
    for (const AudioSource::Voice& v : src->Voices()) {
      if (!v.clip || v.clip->Pcm().empty() || v.clip->sampleRate <= 0) continue;
      voices.push_back({v.clip, v.startRealTime, src->loop && v.clip == src->clip, std::max(0.05f, src->pitch),
                        std::clamp(src->volume, 0.0f, 1.0f)});
    }
  }
  std::lock_guard lock(mutex_);
  published_.swap(voices);
  publishedWorld_ = world.Id();
  publishedTime_ = world.RealTime();
  publishedTicks_ = SDL_GetPerformanceCounter();
}

void SDLCALL AudioOut::Callback(void* self, Uint8* stream, int bytes) {
  static_cast<AudioOut*>(self)->Fill(reinterpret_cast<int16_t*>(stream),
                                     static_cast<size_t>(bytes) / sizeof(int16_t));
}

void AudioOut::Fill(int16_t* out, size_t n) {
  double now = -1;
  WorldId world;
  {
    std::lock_guard lock(mutex_);
    mixing_ = published_;
    world = publishedWorld_;
    // The world's clock moves with the wall's between two frames.
    if (publishedTime_ >= 0)
      now = publishedTime_ + static_cast<double>(SDL_GetPerformanceCounter() - publishedTicks_) /
                                 static_cast<double>(SDL_GetPerformanceFrequency());
  }
  if (now < 0) {
    std::fill(out, out + n, int16_t{0});
    return;
  }
  if (world != mixingWorld_ || mixedUntil_ < 0 || mixedUntil_ < now + kLead - kMaxBehind ||
      mixedUntil_ > now + kMaxAhead) {
    // A new world, a stall or a burst of fast frames: start again at the clock.
    mixingWorld_ = world;
    mixedUntil_ = now + kLead;
  }
  acc_.assign(n, 0.0f);
  for (const Voice& v : mixing_) {
    const std::span<const int16_t> pcm = v.clip->Pcm();
    double step = v.clip->sampleRate * static_cast<double>(v.pitch) / rate_;
    double pos = (mixedUntil_ - v.startRealTime) * v.clip->sampleRate * v.pitch;
    float vol = v.volume / 32768.0f;
    for (size_t i = 0; i < n; ++i, pos += step) {
      if (pos < 0) continue;
      size_t k = static_cast<size_t>(pos);
      if (k >= pcm.size()) {
        if (!v.looping) break;
        k %= pcm.size();
      }
      acc_[i] += pcm[k] * vol;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    float s = acc_[i];
    s = s / (1.0f + std::fabs(s) * 0.25f);  // soft limit so stacked voices do not wrap around
    out[i] = static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
  }
  mixedUntil_ += static_cast<double>(n) / rate_;
}

}  // namespace g22::app

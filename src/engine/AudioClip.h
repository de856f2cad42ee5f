// A sound the game plays: mono 16-bit PCM with its true length; the headless model only needs the length.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace g22 {

struct AudioClip {
  std::string name;
  int sampleRate = 22050;
  std::vector<int16_t> samples;  // mono, held by the clip
  // Or PCM held elsewhere (a mapped file), alive as long as `storage`; used when `samples` is empty.
  std::span<const int16_t> external;
  std::shared_ptr<const void> storage;
  float lengthSeconds = 0.0f;  // the PCM's length, or a declared length when there is no PCM

  std::span<const int16_t> Pcm() const { return samples.empty() ? external : std::span<const int16_t>(samples); }
  float Length() const {
    const size_t n = Pcm().size();
    if (n > 0 && sampleRate > 0) return static_cast<float>(n) / static_cast<float>(sampleRate);
    return lengthSeconds;
  }
};

}  // namespace g22

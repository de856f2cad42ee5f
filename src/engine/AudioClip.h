// A sound the game plays: mono 16-bit PCM with its true length; the headless model only needs the length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace g22 {

struct AudioClip {
  std::string name;
  int sampleRate = 22050;
  std::vector<int16_t> samples;  // mono
  float lengthSeconds = 0.0f;    // samples.size() / sampleRate, or a declared length when there is no PCM

  float Length() const {
    if (!samples.empty() && sampleRate > 0) return static_cast<float>(samples.size()) / static_cast<float>(sampleRate);
    return lengthSeconds;
  }
};

}  // namespace g22

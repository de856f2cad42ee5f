// Checks the synthesized clips: lengths, levels, pitch relations, determinism and a theme that never drops out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "scene/sound/SynthClips.h"

namespace g22 {
namespace {

const GameClips& Clips() {
  static const GameClips clips = MakeGameClips();
  return clips;
}

double Rms(const std::vector<int16_t>& s, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// Sign changes per second: a rough pitch, good enough to order two beeps.
double CrossingsPerSecond(const AudioClip& clip) {
  int crossings = 0;
  for (size_t i = 1; i < clip.samples.size(); ++i) {
    if ((clip.samples[i - 1] < 0) != (clip.samples[i] < 0)) ++crossings;
  }
  return crossings / clip.Length();
}

uint64_t Hash(const AudioClip& clip) {
  uint64_t h = 1469598103934665603ull;
  for (int16_t s : clip.samples) {
    h ^= static_cast<uint16_t>(s);
    h *= 1099511628211ull;
  }
  return h;
}

struct ClipCase {
  const char* label;
  std::shared_ptr<const AudioClip> GameClips::*clip;
  float minSeconds;
  float maxSeconds;
};

const ClipCase kCases[] = {
    {"themeMenu01", &GameClips::themeMenu01, 30.0f, 60.0f}, {"clickButton", &GameClips::clickButton, 0.01f, 0.15f},
    {"backButton", &GameClips::backButton, 0.01f, 0.2f},    {"numberBip", &GameClips::numberBip, 0.12f, 0.3f},
    {"startBip", &GameClips::startBip, 0.35f, 0.7f},        {"startSound", &GameClips::startSound, 0.7f, 1.5f},
    {"engineLoop", &GameClips::engineLoop, 0.9f, 1.1f},
};

TEST(SynthClipsTest, EveryClipHasItsLengthAndIsAudibleWithoutClipping) {
  std::set<std::string> names;
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const auto& clip = Clips().*c.clip;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_GE(clip->Length(), c.minSeconds);
    EXPECT_LE(clip->Length(), c.maxSeconds);
    EXPECT_NEAR(clip->lengthSeconds, clip->Length(), 1e-4f);
    EXPECT_TRUE(names.insert(clip->name).second) << "duplicate name " << clip->name;

    const auto [lo, hi] = std::minmax_element(clip->samples.begin(), clip->samples.end());
    EXPECT_GT(*lo, -32768) << "hit negative full scale";
    EXPECT_LT(*hi, 32767) << "hit positive full scale";
    EXPECT_GT(std::max(-static_cast<int>(*lo), static_cast<int>(*hi)), 8000) << "too quiet to hear";
    EXPECT_GT(Rms(clip->samples, 0, clip->samples.size()), 500.0);
  }
}

TEST(SynthClipsTest, SameBytesOnEveryRun) {
  const GameClips again = MakeGameClips();
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hash(*(Clips().*c.clip)), Hash(*(again.*c.clip)));
  }
}

TEST(SynthClipsTest, BeepsAreOrderedByPitchAndLength) {
  const GameClips& g = Clips();
  EXPECT_LT(CrossingsPerSecond(*g.backButton), CrossingsPerSecond(*g.clickButton));
  EXPECT_GT(CrossingsPerSecond(*g.startBip), CrossingsPerSecond(*g.numberBip));
  EXPECT_GT(g.startBip->Length(), g.numberBip->Length());
}

// A muted stretch, or a NaN that got into the filters and the reverb, shows up here as silence.
TEST(SynthClipsTest, ThemeNeverDropsOutAndEndsOnSilence) {
  const AudioClip& theme = *Clips().themeMenu01;
  const auto& s = theme.samples;
  const size_t window = static_cast<size_t>(theme.sampleRate / 4);
  const size_t ringOut = static_cast<size_t>(theme.sampleRate * 3 / 2);  // the final chord fading away
  for (size_t begin = 0; begin + window + ringOut <= s.size(); begin += window) {
    ASSERT_GT(Rms(s, begin, begin + window), 300.0)
        << "quiet at " << begin / static_cast<double>(theme.sampleRate) << " s";
  }
  const size_t tail = static_cast<size_t>(theme.sampleRate / 50);
  EXPECT_LT(Rms(s, s.size() - tail, s.size()), 30.0);
  EXPECT_LE(std::abs(s.back()), 1);
  EXPECT_LE(std::abs(s.front()), 200) << "starts with a click";
}

// The front end loops this clip. A seam shows as a kink: the second difference across the wrap (last
// sample to first) stands out against the ones inside the loop, which are small except at the firings.
TEST(SynthClipsTest, EngineLoopJoinsWithoutAClick) {
  const auto& s = Clips().engineLoop->samples;
  const size_t n = s.size();
  auto kink = [&](size_t i) { return std::abs(s[(i + 2) % n] - 2 * s[(i + 1) % n] + s[i]); };
  std::vector<int> inside;
  for (size_t i = 0; i + 2 < n; ++i) inside.push_back(kink(i));
  std::nth_element(inside.begin(), inside.begin() + static_cast<long>(n * 9 / 10), inside.end());
  const int roughTenth = inside[n * 9 / 10];
  EXPECT_LE(kink(n - 2), roughTenth);
  EXPECT_LE(kink(n - 1), roughTenth);
}

TEST(SynthClipsTest, OtherSampleRatesKeepTheSameDurations) {
  const GameClips low = MakeGameClips(11025);
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const AudioClip& clip = *(low.*c.clip);
    EXPECT_EQ(clip.sampleRate, 11025);
    EXPECT_NEAR(clip.Length(), (Clips().*c.clip)->Length(), 0.01f);
    EXPECT_GT(Rms(clip.samples, 0, clip.samples.size()), 500.0);
  }
  EXPECT_EQ(MakeGameClips(0).themeMenu01->sampleRate, kMinClipRate);
}

}  // namespace
}  // namespace g22

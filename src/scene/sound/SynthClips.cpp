// Synthesizes the menu theme, the interface beeps and the engine sounds from wavetables and seeded noise.
#include "scene/sound/SynthClips.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/sound/ClipCache.h"

namespace g22 {
namespace {

using Buffer = std::vector<float>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Oscillators run on 32-bit phase accumulators; the top bits index a small table.
constexpr int kTableBits = 11;
constexpr uint32_t kTableSize = 1u << kTableBits;
constexpr int kFracBits = 32 - kTableBits;
constexpr uint32_t kFracMask = (1u << kFracBits) - 1u;
constexpr float kFracScale = 1.0f / static_cast<float>(1u << kFracBits);

// One cycle of a waveform plus a guard sample, so interpolation never has to wrap.
struct Wavetable {
  std::array<float, kTableSize + 1> v{};

  float At(uint32_t phase) const {
    const uint32_t i = phase >> kFracBits;
    const float frac = static_cast<float>(phase & kFracMask) * kFracScale;
    return v[i] + (v[i + 1] - v[i]) * frac;
  }
};

// A few harmonics each, few enough that the melody's top notes stay under Nyquist at 22 kHz.
struct Tables {
  Wavetable sine;
  Wavetable warm;    // soft saw for pads and plucked chords
  Wavetable hollow;  // mostly odd harmonics: a reedy lead
  Wavetable bass;
};

Wavetable Additive(const Wavetable& sine, std::initializer_list<float> amps) {
  Wavetable t;
  float peak = 0.0f;
  for (uint32_t i = 0; i < kTableSize; ++i) {
    float s = 0.0f;
    uint32_t harmonic = 1;
    for (float a : amps) {
      s += a * sine.v[(i * harmonic) & (kTableSize - 1)];
      ++harmonic;
    }
    t.v[i] = s;
    peak = std::max(peak, std::fabs(s));
  }
  for (uint32_t i = 0; i < kTableSize; ++i) t.v[i] /= peak;
  t.v[kTableSize] = t.v[0];
  return t;
}

Tables MakeTables() {
  Tables t;
  for (uint32_t i = 0; i <= kTableSize; ++i) {
    t.sine.v[i] = static_cast<float>(std::sin(kTwoPi * static_cast<double>(i) / kTableSize));
  }
  t.warm = Additive(t.sine, {1.0f, 0.5f, 0.33f, 0.25f, 0.18f, 0.13f, 0.09f, 0.06f, 0.04f});
  t.hollow = Additive(t.sine, {1.0f, 0.06f, 0.36f, 0.04f, 0.15f, 0.02f, 0.06f});
  t.bass = Additive(t.sine, {1.0f, 0.42f, 0.2f, 0.08f, 0.04f});
  return t;
}

uint32_t PhaseStep(double hz, int sampleRate) { return static_cast<uint32_t>(hz / sampleRate * 4294967296.0); }

double MidiHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

int Samples(double seconds, int sampleRate) { return static_cast<int>(std::lround(seconds * sampleRate)); }

// Per-sample multiplier that shrinks a level by 1/e every tau seconds.
float DecayCoef(double tau, int sampleRate) { return static_cast<float>(std::exp(-1.0 / (tau * sampleRate))); }

// One-pole low-pass coefficient for a cutoff frequency.
float OnePole(double hz, int sampleRate) { return static_cast<float>(1.0 - std::exp(-kTwoPi * hz / sampleRate)); }

// xorshift32: the same noise on every machine and every run.
struct Rng {
  uint32_t state;

  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  float Bipolar() { return static_cast<float>(static_cast<int32_t>(Next())) * (1.0f / 2147483648.0f); }
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
};

// Trapezoidal state-variable filter; stays stable right up to Nyquist, unlike the classic form.
struct Svf {
  float a1 = 0, a2 = 0, a3 = 0, k = 1, ic1 = 0, ic2 = 0;

  void Set(double hz, double q, int sampleRate) {
    const double g = std::tan(kPi * std::min(hz, 0.49 * sampleRate) / sampleRate);
    k = static_cast<float>(1.0 / q);
    a1 = static_cast<float>(1.0 / (1.0 + g * (g + k)));
    a2 = static_cast<float>(g) * a1;
    a3 = static_cast<float>(g) * a2;
  }
  // Returns {low, band}; high is x - k*band - low.
  std::pair<float, float> Run(float x) {
    const float v3 = x - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    return {v2, v1};
  }
};

void AddAt(Buffer& dst, const Buffer& src, int start, float gain) {
  const int n = std::min(static_cast<int>(src.size()), static_cast<int>(dst.size()) - start);
  for (int i = std::max(0, -start); i < n; ++i) dst[start + i] += gain * src[i];
}

float Peak(const Buffer& b) {
  float p = 0.0f;
  for (float x : b) p = std::max(p, std::fabs(x));
  return p;
}

// `shape` maps each sample into [-1, 1] (a gain, or a gain and a limiter).
template <typename Shape>
std::shared_ptr<const AudioClip> ToClip(const char* name, int sampleRate, const Buffer& b, Shape&& shape) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = sampleRate;
  clip->samples.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    // A non-finite sample would be undefined to convert; it becomes silence, which the tests look for.
    const float y = std::isfinite(b[i]) ? std::clamp(shape(b[i]), -1.0f, 1.0f) * 32000.0f : 0.0f;
    clip->samples[i] = static_cast<int16_t>(y >= 0.0f ? y + 0.5f : y - 0.5f);
  }
  clip->lengthSeconds = static_cast<float>(b.size()) / static_cast<float>(sampleRate);
  return clip;
}

std::shared_ptr<const AudioClip> ToClipNormalized(const char* name, int sampleRate, const Buffer& b, float peak) {
  const float p = Peak(b);
  const float gain = p > 0.0f ? peak / p : 0.0f;
  return ToClip(name, sampleRate, b, [gain](float x) { return x * gain; });
}

// Ends a sound on silence so it never stops mid-wave.
void FadeTail(Buffer& b, double seconds, int sr) {
  const int n = std::min(static_cast<int>(b.size()), Samples(seconds, sr));
  const int size = static_cast<int>(b.size());
  for (int i = 0; i < n; ++i) b[size - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// ---------------------------------------------------------------------------------------------------------
// Drum one-shots, rendered once and mixed in at every hit.

struct DrumKit {
  Buffer kick, clap, closedHat, openHat, shaker, tamborim, crash;
};

DrumKit MakeDrums(const Tables& t, int sr) {
  DrumKit kit;
  Rng rng{0x9e3779b9u};

  kit.kick.resize(Samples(0.38, sr));
  {
    double phase = 0.0;
    for (size_t i = 0; i < kit.kick.size(); ++i) {
      const double s = static_cast<double>(i) / sr;
      const double hz = 47.0 + 120.0 * std::exp(-s / 0.03);
      phase += hz / sr;
      const float body = t.sine.At(static_cast<uint32_t>(static_cast<uint64_t>(phase * 4294967296.0)));
      const float amp = static_cast<float>(std::exp(-s / 0.13) * std::min(1.0, s / 0.0015));
      const float click = rng.Bipolar() * static_cast<float>(std::exp(-s / 0.0025)) * 0.25f;
      kit.kick[i] = body * amp + click;
    }
  }

  // Three quick bursts then a tail, band-passed: a hand clap layered on a short snare tone.
  kit.clap.resize(Samples(0.28, sr));
  {
    Svf band;
    band.Set(1300.0, 1.4, sr);
    uint32_t phase = 0;
    const uint32_t step = PhaseStep(196.0, sr);
    for (size_t i = 0; i < kit.clap.size(); ++i) {
      const double s = static_cast<double>(i) / sr;
      double env = std::exp(-s / 0.055) * 0.7;
      for (double burst : {0.0, 0.009, 0.019}) {
        if (s >= burst) env += std::exp(-(s - burst) / 0.0035);
      }
      const float noise = band.Run(rng.Bipolar()).second * 2.2f;
      const float tone = t.sine.At(phase) * static_cast<float>(std::exp(-s / 0.04)) * 0.35f;
      phase += step;
      kit.clap[i] = noise * static_cast<float>(env) + tone;
    }
  }

  auto highNoise = [&](Buffer& out, double seconds, double tau, double hz) {
    out.resize(Samples(seconds, sr));
    Svf hp;
    hp.Set(hz, 0.8, sr);
    for (size_t i = 0; i < out.size(); ++i) {
      const double s = static_cast<double>(i) / sr;
      const float x = rng.Bipolar();
      const auto [low, band] = hp.Run(x);
      const float high = x - hp.k * band - low;
      out[i] = high * static_cast<float>(std::exp(-s / tau) * std::min(1.0, s / 0.0008));
    }
    FadeTail(out, seconds / 4.0, sr);
  };
  highNoise(kit.closedHat, 0.07, 0.011, 7000.0);
  highNoise(kit.openHat, 0.32, 0.085, 6500.0);
  highNoise(kit.crash, 2.2, 0.55, 4200.0);

  // The ganzá: a softer band of noise with a slower attack than the hat.
  kit.shaker.resize(Samples(0.08, sr));
  {
    Svf band;
    band.Set(std::min(5200.0, 0.4 * sr), 1.1, sr);
    for (size_t i = 0; i < kit.shaker.size(); ++i) {
      const double s = static_cast<double>(i) / sr;
      const double env = std::min(1.0, s / 0.006) * std::exp(-s / 0.022);
      kit.shaker[i] = band.Run(rng.Bipolar()).second * 2.0f * static_cast<float>(env);
    }
  }

  // A small high frame drum: a damped ping plus a tick of noise.
  kit.tamborim.resize(Samples(0.1, sr));
  {
    uint32_t phase = 0;
    const uint32_t step = PhaseStep(1180.0, sr);
    for (size_t i = 0; i < kit.tamborim.size(); ++i) {
      const double s = static_cast<double>(i) / sr;
      kit.tamborim[i] = t.sine.At(phase) * static_cast<float>(std::exp(-s / 0.018)) +
                        rng.Bipolar() * static_cast<float>(std::exp(-s / 0.003)) * 0.5f;
      phase += step;
    }
  }
  return kit;
}

// ---------------------------------------------------------------------------------------------------------
// The score: chords and melody as short text, one '|' per bar, durations in sixteenth notes.

constexpr int kStepsPerBar = 16;
constexpr double kBpm = 136.0;
constexpr double kStepSeconds = 60.0 / kBpm / 4.0;
constexpr double kSwing = 0.1;  // off-sixteenths land a little late: the samba lilt
constexpr double kTailSeconds = 2.6;

struct Chord {
  int startStep = 0;
  int lengthSteps = 0;
  int root = 0;  // pitch class
  std::array<int, 4> intervals{};
  int count = 0;
};

struct Note {
  int startStep = 0;
  int lengthSteps = 0;
  int midi = 0;
};

int PitchClass(std::string_view s, size_t& pos) {
  static constexpr int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  int pc = kLetters[s[pos] - 'A'];
  ++pos;
  if (pos < s.size() && s[pos] == '#') {
    ++pc;
    ++pos;
  } else if (pos < s.size() && s[pos] == 'b') {
    --pc;
    ++pos;
  }
  return (pc + 12) % 12;
}

template <typename Fn>
void ForEachBar(std::string_view text, int maxBars, Fn&& fn) {
  int bar = 0;
  size_t begin = 0;
  while (begin <= text.size() && bar < maxBars) {
    size_t end = text.find('|', begin);
    if (end == std::string_view::npos) end = text.size();
    fn(bar, text.substr(begin, end - begin));
    ++bar;
    begin = end + 1;
  }
}

template <typename Fn>
void ForEachToken(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) fn(text.substr(pos, end - pos));
    pos = end;
  }
}

struct ChordQuality {
  std::string_view suffix;
  std::array<int, 4> intervals;
  int count;
};
// The first entry, a plain major triad, also stands in for any suffix not listed.
constexpr ChordQuality kQualities[] = {
    {"", {0, 4, 7, 0}, 3},   {"m", {0, 3, 7, 0}, 3}, {"maj7", {0, 4, 7, 11}, 4}, {"m7", {0, 3, 7, 10}, 4},
    {"7", {0, 4, 7, 10}, 4}, {"6", {0, 4, 7, 9}, 4}, {"69", {0, 4, 9, 14}, 4},
};

// Chords in a bar share it equally: "Dm7 G7" is two beats each.
void ParseChords(std::string_view text, int firstStep, int maxBars, std::vector<Chord>& out) {
  ForEachBar(text, maxBars, [&](int bar, std::string_view barText) {
    std::vector<std::string_view> names;
    ForEachToken(barText, [&](std::string_view tok) { names.push_back(tok); });
    const int each = names.empty() ? 0 : kStepsPerBar / static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      Chord c;
      size_t pos = 0;
      c.root = PitchClass(names[i], pos);
      const std::string_view quality = names[i].substr(pos);
      const ChordQuality* q = std::find_if(std::begin(kQualities), std::end(kQualities),
                                           [&](const ChordQuality& k) { return k.suffix == quality; });
      if (q == std::end(kQualities)) q = &kQualities[0];
      c.intervals = q->intervals;
      c.count = q->count;
      c.startStep = firstStep + bar * kStepsPerBar + static_cast<int>(i) * each;
      c.lengthSteps = each;
      out.push_back(c);
    }
  });
}

// "G5:3" is G in octave 5 for three sixteenths, "r:2" a rest; each bar restarts at its own downbeat.
void ParseMelody(std::string_view text, int firstStep, int maxBars, std::vector<Note>& out) {
  ForEachBar(text, maxBars, [&](int bar, std::string_view barText) {
    int step = firstStep + bar * kStepsPerBar;
    ForEachToken(barText, [&](std::string_view tok) {
      const size_t colon = tok.find(':');
      int length = 0;
      std::from_chars(tok.data() + colon + 1, tok.data() + tok.size(), length);
      if (tok[0] != 'r') {
        size_t pos = 0;
        const int pc = PitchClass(tok, pos);
        const int octave = tok[pos] - '0';
        out.push_back({step, length, 12 * (octave + 1) + pc});
      }
      step += length;
    });
  });
}

// What plays in each part of the song.
struct Section {
  std::string_view chords;
  std::string_view melody;
  std::string_view cadenceChords;  // when set, these replace the last bar: how the song ends
  std::string_view cadenceMelody;
  int bars;
  int grooveFromBar;  // bars before this get only pad and shaker
  float padGain;
  float leadGain;
  bool openHat;
  bool tamborim;
  bool leadOctaveBelow;
};

constexpr std::string_view kIntroChords = "Dm7 | G7";
constexpr std::string_view kAChords = "Cmaj7 | Am7 | Dm7 | G7 | Cmaj7 | Am7 | Dm7 G7 | C6";
constexpr std::string_view kBChords = "Fmaj7 | Em7 | Dm7 | G7 | Fmaj7 | E7 | Am7 D7 | Dm7 G7";
constexpr std::string_view kAMelody =
    "G5:3 E5:3 G5:2 A5:2 G5:2 E5:2 D5:2 | C5:3 E5:3 A5:2 G5:4 E5:4 | F5:3 A5:3 C6:2 A5:2 F5:2 E5:2 D5:2 |"
    "B4:4 D5:2 G5:4 F5:2 D5:2 r:2 | G5:3 E5:3 G5:2 A5:2 G5:2 E5:2 D5:2 | C5:3 E5:3 A5:2 C6:4 B5:2 A5:2 |"
    "A5:3 F5:3 D5:2 G5:3 F5:3 D5:2 | E5:6 D5:2 C5:6 r:2";
constexpr std::string_view kBMelody =
    "A5:6 C6:2 E6:4 C6:4 | B5:6 G5:2 E5:8 | F5:3 A5:3 C6:2 D6:4 C6:2 A5:2 | B5:6 A5:2 G5:4 F5:4 |"
    "A5:6 C6:2 E6:6 D6:2 | D6:3 B5:3 G#5:2 B5:8 | C6:3 A5:3 E5:2 F#5:3 A5:3 C6:2 | D6:3 C6:3 A5:2 B5:2 G5:2 F5:2 D5:2";
constexpr std::array<Section, 4> kSong = {{
    {kIntroChords, "", "", "", 2, 1, 1.0f, 0.0f, false, false, false},
    {kAChords, kAMelody, "", "", 8, 0, 0.55f, 1.0f, false, false, false},
    {kBChords, kBMelody, "", "", 8, 0, 0.85f, 1.1f, true, true, false},
    {kAChords, kAMelody, "C69", "E5:2 G5:2 C6:12", 8, 0, 0.7f, 1.0f, true, true, true},
}};

// Sixteen steps per pattern; a digit is the hit's strength out of 9.
constexpr std::string_view kKick = "9.....6.9.....5.";
constexpr std::string_view kKickFill = "9.....6.9.......";
constexpr std::string_view kClap = "....9.......9...";
constexpr std::string_view kClapFill = "....9.......9.69";
constexpr std::string_view kHat = "3.6.3.6.3.6.3.6.";
constexpr std::string_view kOpenHat = "..............7.";
constexpr std::string_view kShaker = "5237523752375237";
constexpr std::string_view kTamborim = "7..6..7...6.7...";
constexpr std::string_view kComp = "7..9..8...9.7.8.";

// Bass: a 3-3-2 figure on root, root, fifth; a whole-bar chord repeats it climbing to the octave.
struct BassHit {
  int step, length, interval;
};
constexpr std::array<BassHit, 6> kBassBar = {{{0, 3, 0}, {3, 3, 0}, {6, 2, 7}, {8, 3, 0}, {11, 3, 12}, {14, 2, 7}}};

float Strength(std::string_view pattern, int step) {
  const char c = pattern[static_cast<size_t>(step)];
  return c == '.' ? 0.0f : static_cast<float>(c - '0') / 9.0f;
}

// Close-position voicing inside one octave starting at `low`, so chord changes move by small steps.
int Voice(int root, int interval, int low) {
  const int pc = (root + interval) % 12;
  return low + ((pc - low) % 12 + 12) % 12;
}

class ThemeRenderer {
 public:
  ThemeRenderer(const Tables& tables, int sampleRate)
      : t_(tables), sr_(sampleRate), stepSamples_(kStepSeconds * sampleRate) {}

  Buffer Render() {
    std::vector<Chord> chords;
    std::vector<Note> melody;
    int step = 0;
    for (const Section& s : kSong) {
      const bool cadence = !s.cadenceChords.empty();
      const int bars = cadence ? s.bars - 1 : s.bars;
      ParseChords(s.chords, step, bars, chords);
      ParseMelody(s.melody, step, bars, melody);
      if (cadence) {
        ParseChords(s.cadenceChords, step + bars * kStepsPerBar, 1, chords);
        ParseMelody(s.cadenceMelody, step + bars * kStepsPerBar, 1, melody);
      }
      step += s.bars * kStepsPerBar;
    }
    totalSteps_ = step;
    const int n = static_cast<int>(StepPos(totalSteps_)) + Samples(kTailSeconds, sr_);
    dry_.assign(n, 0.0f);
    lead_.assign(n, 0.0f);
    wet_.assign(n, 0.0f);
    drums_ = MakeDrums(t_, sr_);

    step = 0;
    for (const Section& s : kSong) {
      for (int bar = 0; bar < s.bars; ++bar) RenderBar(s, bar, step + bar * kStepsPerBar, chords);
      for (const Note& note : melody) {
        if (note.startStep < step || note.startStep >= step + s.bars * kStepsPerBar) continue;
        const double len = note.lengthSteps * kStepSeconds;
        Lead(StepPos(note.startStep), len, note.midi, 0.34f * s.leadGain);
        if (s.leadOctaveBelow) Lead(StepPos(note.startStep), len, note.midi - 12, 0.13f * s.leadGain);
      }
      step += s.bars * kStepsPerBar;
    }
    for (const Chord& c : chords) {
      const Section& s = SectionAt(c.startStep);
      const bool last = c.startStep + c.lengthSteps >= totalSteps_;
      const double len = c.lengthSteps * kStepSeconds + (last ? kTailSeconds - 0.6 : 0.0);
      Pad(StepPos(c.startStep), len, c, s.padGain);
    }
    return Mix();
  }

 private:
  // Sample position of a sixteenth, with the swing applied to the off-sixteenths.
  double StepPos(int step) const { return (step + ((step & 1) ? kSwing : 0.0)) * stepSamples_; }

  const Section& SectionAt(int step) const {
    int first = 0;
    for (const Section& s : kSong) {
      first += s.bars * kStepsPerBar;
      if (step < first) return s;
    }
    return kSong.back();
  }

  static const Chord& ChordAt(const std::vector<Chord>& chords, int step) {
    for (const Chord& c : chords) {
      if (step >= c.startStep && step < c.startStep + c.lengthSteps) return c;
    }
    return chords.back();
  }

  void Hit(const Buffer& sound, int step, float gain) {
    if (gain > 0.0f) AddAt(dry_, sound, static_cast<int>(StepPos(step)), gain);
  }

  void RenderBar(const Section& s, int bar, int first, const std::vector<Chord>& chords) {
    const bool finalBar = first + kStepsPerBar >= totalSteps_;
    // A drum fill leads into each new section and into the final hit.
    const bool fill = bar == s.bars - 1 || first + 2 * kStepsPerBar >= totalSteps_;
    const bool groove = bar >= s.grooveFromBar;

    if (finalBar) {
      // The cadence: one last hit, then everything rings out.
      Hit(drums_.kick, first, 0.95f);
      Hit(drums_.crash, first, 0.3f);
      const Chord& c = ChordAt(chords, first);
      Bass(StepPos(first), 3.2, 36 + c.root, 0.6f);
      Strum(first, c, 0.9f, 0.6);
      return;
    }

    if (bar == 0 && s.leadGain > 0.0f) Hit(drums_.crash, first, 0.22f);
    for (int i = 0; i < kStepsPerBar; ++i) {
      const int step = first + i;
      Hit(drums_.shaker, step, 0.11f * Strength(kShaker, i));
      if (!groove) continue;
      Hit(drums_.kick, step, 0.9f * Strength(fill ? kKickFill : kKick, i));
      Hit(drums_.clap, step, 0.42f * Strength(fill ? kClapFill : kClap, i));
      const float open = s.openHat ? Strength(kOpenHat, i) : 0.0f;
      if (open > 0.0f)
        Hit(drums_.openHat, step, 0.16f * open);
      else
        Hit(drums_.closedHat, step, 0.2f * Strength(kHat, i));
      if (s.tamborim) Hit(drums_.tamborim, step, 0.09f * Strength(kTamborim, i));
    }
    if (!groove) return;

    for (int i = 0; i < kStepsPerBar; ++i) {
      const float strength = Strength(kComp, i);
      if (strength > 0.0f) Strum(first + i, ChordAt(chords, first + i), strength, 0.0);
    }
    for (const Chord& c : chords) {
      if (c.startStep + c.lengthSteps <= first || c.startStep >= first + kStepsPerBar) continue;
      // A half-bar chord gets only the first half of the figure, from its own downbeat.
      for (const BassHit& h : kBassBar) {
        if (h.step >= c.lengthSteps) break;
        const double len = h.length * kStepSeconds * 0.85;
        Bass(StepPos(c.startStep + h.step), len, 36 + c.root + h.interval, 0.55f);
      }
    }
  }

  // Repeated notes sound the same every time, so each (pitch, length) is synthesized once and mixed in
  // at every use; the song reuses most of its notes, which keeps start-up fast.
  using NoteKey = std::pair<int, int>;  // MIDI note, length in samples
  using NoteCache = std::map<NoteKey, Buffer>;

  template <typename Fn>
  static const Buffer& Cached(NoteCache& cache, NoteKey key, Fn&& render) {
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, render()).first;
    return it->second;
  }

  void Lead(double start, double seconds, int midi, float gain) {
    const int held = Samples(seconds * 0.92, sr_);
    AddAt(lead_, Cached(leadNotes_, {midi, held}, [&] { return LeadNote(midi, held); }), static_cast<int>(start), gain);
  }

  // Reedy lead with a short attack, a settle to sustain, and vibrato that creeps in on held notes.
  Buffer LeadNote(int midi, int held) const {
    Buffer out(static_cast<size_t>(held + Samples(0.25, sr_)));
    const uint32_t base = PhaseStep(MidiHz(midi), sr_);
    const uint32_t lfoStep = PhaseStep(5.6, sr_);
    const float attackStep = 1.0f / static_cast<float>(Samples(0.012, sr_));
    const float settle = DecayCoef(0.14, sr_);
    const float release = DecayCoef(0.05, sr_);
    const int vibDelay = Samples(0.16, sr_);
    const float vibRamp = 1.0f / static_cast<float>(Samples(0.3, sr_));
    const float vibDepth = static_cast<float>(base) * 0.0055f;
    constexpr float kSustain = 0.72f;
    uint32_t phase = 0, lfo = 0;
    float env = 0.0f;
    bool attacking = true;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      if (i < held) {
        if (attacking) {
          env += attackStep;
          if (env >= 1.0f) {
            env = 1.0f;
            attacking = false;
          }
        } else {
          env = kSustain + (env - kSustain) * settle;
        }
      } else {
        env *= release;
      }
      const float vib = i > vibDelay ? std::min(1.0f, static_cast<float>(i - vibDelay) * vibRamp) : 0.0f;
      phase += base + static_cast<uint32_t>(static_cast<int32_t>(vib * vibDepth * t_.sine.At(lfo)));
      lfo += lfoStep;
      out[static_cast<size_t>(i)] = env * t_.hollow.At(phase);
    }
    return out;
  }

  void Bass(double start, double seconds, int midi, float gain) {
    const int held = Samples(seconds, sr_);
    AddAt(dry_, Cached(bassNotes_, {midi, held}, [&] { return BassNote(midi, held); }), static_cast<int>(start), gain);
  }

  // Plucked bass that fades while held, softened by a low-pass so the upper harmonics don't buzz.
  Buffer BassNote(int midi, int held) const {
    Buffer out(static_cast<size_t>(held + Samples(0.06, sr_)));
    const uint32_t step = PhaseStep(MidiHz(midi), sr_);
    const float attackStep = 1.0f / static_cast<float>(Samples(0.004, sr_));
    const float decay = DecayCoef(0.5, sr_);
    const float release = DecayCoef(0.012, sr_);
    const float lp = OnePole(900.0, sr_);
    uint32_t phase = 0;
    float attack = 0.0f, level = 1.0f, y = 0.0f;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      attack = std::min(1.0f, attack + attackStep);
      level *= i < held ? decay : release;
      phase += step;
      y += lp * (t_.bass.At(phase) - y);
      out[static_cast<size_t>(i)] = attack * level * y;
    }
    return out;
  }

  // A cavaquinho-like strum: the chord tones a few milliseconds apart, each a short bright pluck.
  void Strum(int step, const Chord& c, float strength, double ring) {
    constexpr int kLow = 62;
    const int tau = Samples(0.085 + ring, sr_);
    const int spread = Samples(0.006, sr_);
    const Buffer& strum = Cached(strums_, {Shape(c, kLow), tau}, [&] {
      Buffer out(static_cast<size_t>(tau * 7 / 2 + spread * c.count), 0.0f);
      for (int k = 0; k < c.count; ++k) {
        const int midi = Voice(c.root, c.intervals[k], kLow);
        AddAt(out, Cached(plucks_, {midi, tau}, [&] { return PluckNote(midi, tau); }), k * spread, 1.0f);
      }
      return out;
    });
    AddAt(wet_, strum, static_cast<int>(StepPos(step)), 0.24f * strength);
  }

  // The brightness fades faster than the level, as on a real string.
  Buffer PluckNote(int midi, int tauSamples) const {
    Buffer out(static_cast<size_t>(tauSamples * 7 / 2));
    const uint32_t step = PhaseStep(MidiHz(midi), sr_);
    const float decay = static_cast<float>(std::exp(-1.0 / tauSamples));
    const float darken = DecayCoef(0.05, sr_);
    float env = 1.0f, bright = 0.55f, y = 0.0f;
    uint32_t phase = 0;
    for (float& x : out) {
      phase += step;
      y += (0.12f + bright) * (t_.warm.At(phase) - y);
      bright *= darken;
      x = env * y;
      env *= decay;
    }
    return out;
  }

  // Identifies a voiced chord for the caches: its notes in order, one base-13 digit each.
  static int Shape(const Chord& c, int low) {
    int shape = 0;
    for (int k = c.count - 1; k >= 0; --k) shape = shape * 13 + Voice(c.root, c.intervals[k], low) - low + 1;
    return shape;
  }

  void Pad(double start, double seconds, const Chord& c, float gain) {
    constexpr int kLow = 52;
    const int held = Samples(seconds, sr_);
    const Buffer& chord = Cached(padChords_, {Shape(c, kLow), held}, [&] {
      Buffer out(static_cast<size_t>(held + Samples(0.5, sr_)), 0.0f);
      for (int k = 0; k < c.count; ++k) AddPadNote(out, Voice(c.root, c.intervals[k], kLow), held);
      return out;
    });
    AddAt(wet_, chord, static_cast<int>(start), 0.07f * gain);
  }

  // Two slightly detuned soft saws behind a dark low-pass, swelling in and out.
  void AddPadNote(Buffer& out, int midi, int held) const {
    const double hz = MidiHz(midi);
    const uint32_t stepA = PhaseStep(hz * 1.0035, sr_);
    const uint32_t stepB = PhaseStep(hz * 0.9965, sr_);
    const float attackStep = 1.0f / static_cast<float>(Samples(0.22, sr_));
    const float release = DecayCoef(0.16, sr_);
    const float lp = OnePole(1100.0, sr_);
    uint32_t a = static_cast<uint32_t>(midi) * 0x2545f491u, b = 0;
    float env = 0.0f, y = 0.0f;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      env = i < held ? std::min(1.0f, env + attackStep) : env * release;
      a += stepA;
      b += stepB;
      y += lp * (t_.warm.At(a) + t_.warm.At(b) - y);
      out[static_cast<size_t>(i)] += env * y;
    }
  }

  Buffer Mix() {
    const size_t n = dry_.size();
    // Dotted-eighth echo on the lead, written in place as a feedback delay.
    const size_t echo = static_cast<size_t>(3 * stepSamples_);
    for (size_t i = echo; i < n; ++i) lead_[i] += 0.28f * lead_[i - echo];

    const Buffer room = Reverb();
    // A DC blocker keeps the kick's one-sided thump from shifting the whole mix.
    const float hp = OnePole(20.0, sr_);
    float dc = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) {
      const size_t h = i / 2;
      const float r = (i & 1u) ? 0.5f * (room[h] + room[h + 1]) : room[h];
      const float x = dry_[i] + wet_[i] + lead_[i] + 0.18f * r;
      dc += hp * (x - dc);
      dry_[i] = x - dc;
    }
    dry_[n - 1] = 0.0f;

    // The cadence rings into silence, then a short fade makes the last sample exactly zero.
    const size_t fade = std::min(n, static_cast<size_t>(Samples(0.8, sr_)));
    for (size_t i = 0; i < fade; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(fade);
      dry_[n - fade + i] *= 0.5f + 0.5f * static_cast<float>(std::cos(kPi * u));
    }
    return std::move(dry_);
  }

  // A small mono room: four damped combs into two all-passes, fed by the chords and the lead. Its tail is
  // dark anyway, so it runs at half rate.
  Buffer Reverb() const {
    const double scale = sr_ / 88200.0;  // lengths below are for 44.1 kHz; the room runs at half of sr_
    std::vector<float> memory;
    auto length = [&](int at44k) { return std::max(1, static_cast<int>(at44k * scale)); };
    const std::array<int, 6> sizes = {length(1116), length(1188), length(1277), length(1356), length(556), length(441)};
    int total = 0;
    for (int n : sizes) total += n;
    memory.assign(static_cast<size_t>(total), 0.0f);
    float* next = memory.data();
    auto take = [&](int n) {
      float* line = next;
      next += n;
      return line;
    };
    Comb c0{take(sizes[0]), sizes[0]}, c1{take(sizes[1]), sizes[1]}, c2{take(sizes[2]), sizes[2]},
        c3{take(sizes[3]), sizes[3]};
    AllPass a0{take(sizes[4]), sizes[4]}, a1{take(sizes[5]), sizes[5]};

    const size_t n = dry_.size() / 2 + 1;
    Buffer out(n, 0.0f);
    const float* wet = wet_.data();
    const float* lead = lead_.data();
    for (size_t i = 0; i + 1 < n; ++i) {
      const size_t j = 2 * i;
      const float in = 0.25f * (wet[j] + wet[j + 1]) + 0.175f * (lead[j] + lead[j + 1]);
      const float sum = (c0.Run(in) + c1.Run(in)) + (c2.Run(in) + c3.Run(in));
      out[i] = a1.Run(a0.Run(sum));
    }
    return out;
  }

  // Feedback delay with a low-pass in the loop, so the echoes darken as they repeat.
  struct Comb {
    float* line;
    int size;
    int pos = 0;
    float damp = 0.0f;

    float Run(float in) {
      const float y = line[pos];
      damp += 0.75f * (y - damp);
      line[pos] = in + 0.8f * damp;
      if (++pos == size) pos = 0;
      return y;
    }
  };

  // Smears the combs' echoes into a denser tail without colouring them.
  struct AllPass {
    float* line;
    int size;
    int pos = 0;

    float Run(float x) {
      const float buffered = line[pos];
      line[pos] = x + 0.5f * buffered;
      if (++pos == size) pos = 0;
      return buffered - x;
    }
  };

  const Tables& t_;
  int sr_;
  double stepSamples_;
  int totalSteps_ = 0;
  DrumKit drums_;
  Buffer dry_, lead_, wet_;
  NoteCache leadNotes_, bassNotes_, plucks_, strums_, padChords_;
};

// Soft knee: linear up to the threshold, then a tanh curve that never reaches full scale.
std::shared_ptr<const AudioClip> Limited(const char* name, int sampleRate, const Buffer& b, float gain) {
  constexpr float kKnee = 0.65f;
  return ToClip(name, sampleRate, b, [gain](float x) {
    const float y = x * gain;
    const float a = std::fabs(y);
    return a <= kKnee ? y : std::copysign(kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee)), y);
  });
}

// ---------------------------------------------------------------------------------------------------------
// Interface sounds.

Buffer Click(const Tables& t, int sr) {
  Buffer b(Samples(0.05, sr));
  Rng rng{0x1234567u};
  uint32_t p1 = 0, p2 = 0;
  const uint32_t s1 = PhaseStep(2100.0, sr), s2 = PhaseStep(std::min(3150.0, 0.45 * sr), sr);
  for (size_t i = 0; i < b.size(); ++i) {
    const double s = static_cast<double>(i) / sr;
    const float env = static_cast<float>(std::min(1.0, s / 0.0005) * std::exp(-s / 0.009));
    const float tick = rng.Bipolar() * static_cast<float>(std::exp(-s / 0.0015)) * 0.3f;
    b[i] = env * (t.sine.At(p1) + 0.5f * t.sine.At(p2)) + tick;
    p1 += s1;
    p2 += s2;
  }
  FadeTail(b, 0.005, sr);
  return b;
}

// A falling blip, pitched well under the click so "back" reads as the opposite of "go".
Buffer Back(const Tables& t, int sr) {
  Buffer b(Samples(0.09, sr));
  double phase = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double s = static_cast<double>(i) / sr;
    phase += (520.0 + 300.0 * std::exp(-s / 0.03)) / sr;
    phase -= std::floor(phase);
    const uint32_t p = static_cast<uint32_t>(phase * 4294967296.0);
    const float env = static_cast<float>(std::min(1.0, s / 0.001) * std::exp(-s / 0.025));
    b[i] = env * (t.sine.At(p) + 0.25f * t.sine.At(p * 2u));
  }
  FadeTail(b, 0.01, sr);
  return b;
}

// A steady tone with odd harmonics (kept under Nyquist), full level for `hold`, then a quick release.
Buffer Beep(const Tables& t, int sr, double hz, double seconds, double hold) {
  Buffer b(Samples(seconds, sr));
  const std::array<float, 3> amps = {1.0f, 0.3f, 0.12f};
  std::array<uint32_t, 3> steps{}, phases{};
  for (size_t h = 0; h < amps.size(); ++h) {
    const double f = hz * static_cast<double>(2 * h + 1);
    steps[h] = f < 0.45 * sr ? PhaseStep(f, sr) : 0u;
  }
  const int holdEnd = Samples(hold, sr);
  const float release = DecayCoef((seconds - hold) / 5.0, sr);
  float env = 0.0f;
  const float attackStep = 1.0f / static_cast<float>(Samples(0.004, sr));
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    env = i < holdEnd ? std::min(1.0f, env + attackStep) : env * release;
    float x = 0.0f;
    for (size_t h = 0; h < amps.size(); ++h) {
      if (steps[h] == 0u) continue;
      x += amps[h] * t.sine.At(phases[h]);
      phases[h] += steps[h];
    }
    b[i] = env * x;
  }
  FadeTail(b, 0.01, sr);
  return b;
}

// ---------------------------------------------------------------------------------------------------------
// Engine: each cylinder firing is a thump rung through a few exhaust resonances.

struct Resonance {
  double hz, tau;
  float amp;
};
constexpr std::array<Resonance, 3> kExhaust = {{{88.0, 0.024, 1.0f}, {186.0, 0.012, 0.6f}, {410.0, 0.0055, 0.3f}}};
constexpr double kFiringSeconds = 0.12;

// Adds one firing at a fractional sample position; with `wrap` it folds around the end, for loops.
void AddFiring(Buffer& out, const Tables& t, int sr, double at, float gain, Rng& rng, bool wrap) {
  const int n = static_cast<int>(out.size());
  const int first = static_cast<int>(std::ceil(at));
  const int count = Samples(kFiringSeconds, sr);
  const double offset = (first - at) / sr;
  std::array<uint32_t, kExhaust.size()> phase{}, step{};
  std::array<float, kExhaust.size()> level{}, decay{};
  for (size_t r = 0; r < kExhaust.size(); ++r) {
    const double cycles = kExhaust[r].hz * offset;
    phase[r] = static_cast<uint32_t>((cycles - std::floor(cycles)) * 4294967296.0);
    step[r] = PhaseStep(kExhaust[r].hz, sr);
    level[r] = gain * kExhaust[r].amp * static_cast<float>(std::exp(-offset / kExhaust[r].tau));
    decay[r] = DecayCoef(kExhaust[r].tau, sr);
  }
  float noise = 0.3f * gain;
  const float noiseDecay = DecayCoef(0.003, sr);
  for (int i = 0; i < count; ++i) {
    int idx = first + i;
    if (wrap)
      idx %= n;
    else if (idx >= n)
      break;
    if (idx < 0) continue;
    float x = noise * rng.Bipolar();
    noise *= noiseDecay;
    for (size_t r = 0; r < kExhaust.size(); ++r) {
      x += level[r] * t.sine.At(phase[r]);
      phase[r] += step[r];
      level[r] *= decay[r];
    }
    out[static_cast<size_t>(idx)] += x;
  }
}

// A four-cylinder at 840 rpm: 28 firings a second, so exactly 28 fit the one-second loop and every
// periodic part (firings, crank rumble, the filter's state) joins up at the seam.
Buffer EngineLoop(const Tables& t, int sr) {
  const int n = sr;
  Buffer b(static_cast<size_t>(n), 0.0f);
  Rng rng{0xc0ffee11u};
  constexpr int kFirings = 28;
  constexpr std::array<float, 4> kCylinder = {1.0f, 0.84f, 0.95f, 0.78f};
  for (int k = 0; k < kFirings; ++k) {
    const double at = (k + 0.5) * n / kFirings + 0.0003 * sr * rng.Bipolar();
    const float gain = kCylinder[static_cast<size_t>(k % 4)] * (1.0f + 0.08f * rng.Bipolar());
    AddFiring(b, t, sr, at, gain, rng, true);
  }
  const uint32_t crank = PhaseStep(14.0, sr);
  uint32_t phase = 0;
  for (float& x : b) {
    x += 0.15f * t.sine.At(phase) + 0.2f * t.sine.At(phase * 2u);
    phase += crank;
  }
  // Circular low-pass: the first pass only settles the filter state that the second pass starts from.
  const float lp = OnePole(1500.0, sr);
  float y = 0.0f;
  for (float x : b) y += lp * (x - y);
  for (float& x : b) {
    y += lp * (x - y);
    x = y;
  }
  double mean = 0.0;
  for (float x : b) mean += x;
  mean /= n;
  for (float& x : b) x -= static_cast<float>(mean);
  return b;
}

// The "let's go" sound: the engine blips from idle to high revs and settles, under a swept whoosh of air.
Buffer StartRev(const Tables& t, int sr) {
  constexpr double kSeconds = 1.1;
  Buffer b(Samples(kSeconds, sr), 0.0f);
  Rng rng{0x5eed5eedu};
  auto firingRate = [](double s) {
    if (s < 0.08) return 28.0;
    if (s < 0.45) {
      const double u = (s - 0.08) / 0.37;
      return 28.0 + 77.0 * u * u * (3.0 - 2.0 * u);
    }
    return 50.0 + 55.0 * std::exp(-(s - 0.45) / 0.22);
  };
  double cycle = 0.0;
  int cylinder = 0;
  constexpr std::array<float, 4> kCylinder = {1.0f, 0.86f, 0.95f, 0.8f};
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    const double s = static_cast<double>(i) / sr;
    const double rate = firingRate(s);
    cycle += rate / sr;
    if (cycle >= 1.0) {
      cycle -= 1.0;
      const double throttle = std::clamp((rate - 28.0) / 77.0, 0.0, 1.0);
      const double at = i - cycle / (rate / sr);
      AddFiring(b, t, sr, at, kCylinder[static_cast<size_t>(cylinder)] * static_cast<float>(0.6 + 0.5 * throttle), rng,
                false);
      cylinder = (cylinder + 1) % 4;
    }
  }
  Svf air;
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    const double s = static_cast<double>(i) / sr;
    if (i % 16 == 0) {
      const double hz = s < 0.5 ? 300.0 + 2200.0 * (s / 0.5) : 900.0 + 1600.0 * std::exp(-(s - 0.5) / 0.2);
      air.Set(hz, 1.6, sr);
    }
    const double env = std::sin(kPi * std::min(1.0, s / kSeconds)) * std::exp(-std::fabs(s - 0.45) / 0.4);
    b[static_cast<size_t>(i)] += 0.9f * static_cast<float>(env) * air.Run(rng.Bipolar()).second;
  }
  // The firings' one-sided thumps leave a DC offset; a gentle high-pass takes it out.
  const float hp = OnePole(25.0, sr);
  float dc = 0.0f;
  for (float& x : b) {
    dc += hp * (x - dc);
    x -= dc;
  }
  FadeTail(b, 0.15, sr);
  return b;
}

}  // namespace

namespace {
std::string& ClipCacheDir() {
  static std::string dir;
  return dir;
}
}  // namespace

void SetClipCacheDir(std::string dir) { ClipCacheDir() = std::move(dir); }

GameClips MakeGameClips(int sampleRate, const std::function<void(const std::string&)>& warn) {
  sampleRate = std::clamp(sampleRate, kMinClipRate, kMaxClipRate);
  const Tables tables = MakeTables();
  GameClips clips;
  // The key changes with this file, so an edited song is never played from an older render.
  clips.themeMenu01 = CachedClip(
      ClipCacheDir(), "theme_menu_01", std::to_string(sampleRate) + "-" + G22_SYNTH_HASH,
      [&] {
        ThemeRenderer theme(tables, sampleRate);
        return Limited("theme_menu_01", sampleRate, theme.Render(), 0.42f);
      },
      [&warn](const std::string& message) {
        if (warn) warn(message);
      });
  clips.clickButton = ToClipNormalized("click_button", sampleRate, Click(tables, sampleRate), 0.6f);
  clips.backButton = ToClipNormalized("back_button", sampleRate, Back(tables, sampleRate), 0.6f);
  clips.numberBip = ToClipNormalized("number_bip", sampleRate, Beep(tables, sampleRate, 880.0, 0.2, 0.14), 0.4f);
  clips.startBip = ToClipNormalized("start_bip", sampleRate, Beep(tables, sampleRate, 1760.0, 0.5, 0.3), 0.4f);
  clips.startSound = ToClipNormalized("start_sound", sampleRate, StartRev(tables, sampleRate), 0.8f);
  clips.engineLoop = ToClipNormalized("engine_loop", sampleRate, EngineLoop(tables, sampleRate), 0.8f);
  return clips;
}

}  // namespace g22

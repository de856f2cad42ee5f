// Writes every synthesized clip to a folder as 16-bit mono WAV, for listening checks outside the game.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "scene/sound/SynthClips.h"

namespace {

// Writes the lowest byte first, whatever the machine's own byte order: 22050 is 0x5622, so four
// bytes come out as 22 56 00 00.
void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xffu));
}

bool WriteWav(const std::string& path, const g22::AudioClip& clip) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  // Two bytes per 16-bit sample; the header needs this size before any sample is written.
  const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
  const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
  // data: 22050 samples give 44100 + 36 = 44136.
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);  // fmt chunk size
  PutLe(out, 1, 2);   // PCM
  PutLe(out, 1, 2);   // mono
  PutLe(out, rate, 4);
  PutLe(out, rate * 2, 4);  // bytes per second
  PutLe(out, 2, 2);         // block align
  PutLe(out, 16, 2);        // bits per sample
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
  for (int16_t s : clip.samples) PutLe(out, static_cast<uint16_t>(s), 2);
  // A failed write leaves the stream in a failed state, so this one test covers the earlier
  // writes.
  return static_cast<bool>(out);
}

}  // namespace

// The output folder must exist, as opening a file does not create it. One failed clip does not
// stop the rest, but makes the exit code 1; missing arguments give 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [sample rate]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rate = argc > 2 ? std::stoi(argv[2]) : 22050;
  const g22::GameClips clips = g22::MakeGameClips(rate);
  int failures = 0;
  for (const auto& clip : {clips.themeMenu01, clips.clickButton, clips.backButton, clips.numberBip, clips.startBip,
                           clips.startSound, clips.engineLoop}) {
    if (!clip) continue;
    const std::string path = folder + "/" + clip->name + ".wav";
    if (WriteWav(path, *clip)) {
      std::printf("%s  %.2f s\n", path.c_str(), clip->Length());
    } else {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

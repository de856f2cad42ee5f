// Checks the rendered-clip cache: what comes back from disk is what was rendered, and a damaged, foreign or
// unwritable cache never costs the player the sound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/sound/ClipCache.h"
#include "support/GameHarness.h"

namespace g22 {
namespace {

using test::TempDir;

std::shared_ptr<const AudioClip> Ramp(int n) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "ramp";
  clip->sampleRate = 8000;
  for (int i = 0; i < n; ++i) clip->samples.push_back(static_cast<int16_t>(i * 7 - 30000));
  return clip;
}

bool SamePcm(const AudioClip& a, const AudioClip& b) {
  return a.sampleRate == b.sampleRate && std::ranges::equal(a.Pcm(), b.Pcm());
}

struct Counter {
  int renders = 0;
  std::vector<std::string> warnings;
  std::shared_ptr<const AudioClip> Get(const std::string& dir, const std::string& key, int n = 5000) {
    return CachedClip(
        dir, "ramp", key,
        [&] {
          ++renders;
          return Ramp(n);
        },
        [&](const std::string& m) { warnings.push_back(m); });
  }
};

TEST(ClipCache, SecondStartMapsWhatTheFirstRendered) {
  TempDir dir;
  Counter c;
  auto first = c.Get(dir.Path(), "k1");
  auto second = c.Get(dir.Path(), "k1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(c.renders, 1);
  EXPECT_TRUE(c.warnings.empty());
  // Both are served from the file, not from a rendered copy kept in memory.
  EXPECT_TRUE(first->samples.empty());
  EXPECT_TRUE(second->samples.empty());
  EXPECT_TRUE(SamePcm(*second, *Ramp(5000)));
  EXPECT_FLOAT_EQ(second->Length(), 5000.0f / 8000.0f);
  EXPECT_EQ(second->name, "ramp");
}

TEST(ClipCache, NewKeyRendersAgainAndDropsTheOldFile) {
  TempDir dir;
  Counter c;
  c.Get(dir.Path(), "old");
  c.Get(dir.Path(), "new", 6000);
  EXPECT_EQ(c.renders, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/ramp-old.pcm"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/ramp-new.pcm"));
  EXPECT_EQ(c.Get(dir.Path(), "new", 6000)->Pcm().size(), 6000u);
  EXPECT_EQ(c.renders, 2);
}

// A file cut short, another program's file, an empty file: each is rendered again and repaired.
TEST(ClipCache, DamagedFileIsRenderedAgainAndRepaired) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> damage = {
      {"cut short", [](const std::string& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) - 3); }},
      {"foreign",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary | std::ios::trunc) << "RIFF....WAVEfmt "
                                                                 "and more bytes";
       }},
      {"empty", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }},
      {"grown", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "xy"; }},
      // 224 bytes whose header claims 2^63 + 100 samples: twice that wraps round to the 200 bytes that follow.
      {"huge count",
       [](const std::string& p) {
         std::filesystem::resize_file(p, 224);
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         const uint64_t count = (uint64_t{1} << 63) + 100;
         f.seekp(16);
         f.write(reinterpret_cast<const char*>(&count), sizeof count);
       }},
  };
  for (const auto& [what, harm] : damage) {
    SCOPED_TRACE(what);
    TempDir dir;
    Counter c;
    c.Get(dir.Path(), "k");
    harm(dir.Path() + "/ramp-k.pcm");
    auto again = c.Get(dir.Path(), "k");
    ASSERT_TRUE(again);
    EXPECT_EQ(c.renders, 2);
    EXPECT_TRUE(SamePcm(*again, *Ramp(5000)));
    EXPECT_TRUE(LoadClip(dir.Path() + "/ramp-k.pcm", "ramp") != nullptr);
  }
}

TEST(ClipCache, UnwritableOrMissingCacheStillGivesTheSound) {
  TempDir dir;
  // A plain file where the cache directory should be.
  const std::string blocked = dir.Path() + "/file";
  std::ofstream(blocked) << "x";
  Counter c;
  auto clip = c.Get(blocked, "k");
  ASSERT_TRUE(clip);
  EXPECT_TRUE(SamePcm(*clip, *Ramp(5000)));
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_NE(c.warnings[0].find("sound cache"), std::string::npos);
  // No cache at all: rendered, nothing said.
  Counter none;
  EXPECT_TRUE(none.Get("", "k"));
  EXPECT_EQ(none.renders, 1);
  EXPECT_TRUE(none.warnings.empty());
}

TEST(ClipCache, MappedClipOutlivesItsFile) {
  TempDir dir;
  Counter c;
  auto clip = c.Get(dir.Path(), "k");
  std::filesystem::remove_all(dir.Path());
  EXPECT_TRUE(SamePcm(*clip, *Ramp(5000)));
}

}  // namespace
}  // namespace g22

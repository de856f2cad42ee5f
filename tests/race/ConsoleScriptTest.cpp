// The race's console scripts under tests/scripts, run as the automation console runs them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/GameHarness.h"

namespace g22::test {
namespace {

TEST(RaceScripts, AWholeRaceThroughTheConsole) {
  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "race_win.g22";
  std::ifstream in(script);
  ASSERT_TRUE(in) << script;
  std::stringstream text;
  text << in.rdbuf();
  TempDir dir;
  GameHarness h(dir.Path());
  std::string report;
  EXPECT_EQ(h.GetConsole().RunScript(text.str(), script.string(), &report), 0) << report;
}

}  // namespace
}  // namespace g22::test

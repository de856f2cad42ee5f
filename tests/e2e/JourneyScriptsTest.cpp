// The journeys that cross the garage, the shop, the shell and the race, as console scripts under
// tests/scripts (e2e_*.g22), each run on a save of its own as the automation console runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/GameHarness.h"

namespace g22::test {
namespace {

std::vector<std::string> JourneyScripts() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ScriptsDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("e2e_", 0) == 0 && entry.path().extension() == ".g22") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Journey : public ::testing::TestWithParam<std::string> {};

TEST_P(Journey, HoldsThroughTheConsole) { ExpectScriptHolds(ScriptsDir() / GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scripts, Journey, ::testing::ValuesIn(JourneyScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace g22::test

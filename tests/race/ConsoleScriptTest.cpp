// The race's console scripts under tests/scripts, run as the automation console runs them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/GameHarness.h"

namespace g22::test {
namespace {

TEST(RaceScripts, AWholeRaceThroughTheConsole) { ExpectScriptHolds(ScriptsDir() / "race_win.g22"); }

TEST(RaceScripts, ACarDrivenOffEveryRoadEndOrOnItsRoofIsPutBackOnARoad) {
  ExpectScriptHolds(ScriptsDir() / "city_edges.g22");
}

}  // namespace
}  // namespace g22::test

// A headless game for the online tests: the real scene, started, with helpers for the online component.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Ui.h"
#include "game/online/NetworkControllerScript.h"
#include "support/GameHarness.h"

namespace g22::test {

// Every test gets its own harness, run for one second of game time before its body starts; the log
// helpers search only what was written after the last MarkLog().
class OnlineTest : public ::testing::Test {
 protected:
  OnlineTest() { h.RunFor(1.0); }

  World& W() { return h.W(); }
  NetworkControllerScript& Net() {
    auto* n = W().GetInstance<NetworkControllerScript>();
    EXPECT_NE(n, nullptr);
    return *n;
  }
  // False for an empty reference, and for an object that is itself on under a parent that is off.
  static bool Shown(const ObjectRef& o) { return o && o->ActiveInHierarchy(); }

  void MarkLog() { logMark = W().GetLog().Count(); }
  std::vector<std::string> LogSinceMark() { return W().GetLog().LinesSince(logMark); }
  bool Logged(const std::string& line) {
    // Kept in a local because LogSinceMark() returns a new vector per call, and begin and end must
    // come from the same one.
    auto lines = LogSinceMark();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool LoggedContaining(const std::string& part) {
    for (const std::string& l : LogSinceMark())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  GameHarness h;
  size_t logMark = 0;
};

}  // namespace g22::test

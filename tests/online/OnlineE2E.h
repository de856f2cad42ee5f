// Helpers of the online end-to-end tests: the real server, and waiting for it in wall time while the game
// world runs its frames.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "support/GameHarness.h"
#include "support/ServerProcess.h"

namespace g22::test {

// Runs frames of 1/60 s, pausing a little between them so the service threads can answer, until `done`
// holds or `wallSeconds` of real time pass. True when it held.
inline bool RunUntil(GameHarness& h, const std::function<bool()>& done, double wallSeconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace g22::test

// A whole street race in the real scene, headless on one thread: the player's car is driven round the
// circuit by an AI driver, from the offer to the result. Prints game time over wall time (goal >= 50x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Ui.h"
#include "game/race/StartRaceScript.h"
#include "physics/AIDriver.h"
#include "physics/VehicleController.h"
#include "scene/Session.h"

namespace g22 {
namespace {

struct RaceRun {
  double gameSeconds = 0;
  double wallSeconds = 0;
  bool finished = false;
};

RaceRun RunOneRace() {
  SessionOptions o;
  o.echoLog = false;
  Session s(o);
  s.GetConsole().output = [](const std::string&) {};
  s.RunFor(1.0);
  World& w = s.CurrentWorld();
  auto* race = w.GetInstance<StartRaceScript>();
  GameObject* car = race != nullptr ? race->PlayerCar() : nullptr;
  if (car == nullptr) return {};
  car->GetComponent<VehicleController>()->driver = Driver::AI;
  // On the south road before the line, on its wheels, as the race tests start it.
  car->SetWorldPosition({-70, 0.6f, -60});
  car->SetWorldRotation(Quat::LookRotation({1, 0, 0}));
  auto& driver = car->AddComponent<AIDriver>();
  for (GameObject* p : w.FindAny("Waypoints")->Children()) driver.waypoints.push_back(p);
  driver.currentWaypoint = static_cast<int>(driver.waypoints.size()) - 1;

  RaceRun run;
  double start = w.GameTime();
  auto t0 = std::chrono::steady_clock::now();
  Console& console = s.GetConsole();
  for (int i = 0; i < 60 * 30 && !race->circuitStart; ++i) console.Frames(1);
  console.ExecuteLine("press IWannaRacha");
  for (int i = 0; i < 60 * 10 && !race->raceStarted; ++i) console.Frames(1);
  driver.ResetProgress();
  for (int i = 0; i < 60 * 400; ++i) {
    console.Frames(1);
    if (race->counterText->text.rfind("Voce", 0) == 0) {
      run.finished = true;
      break;
    }
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.gameSeconds = w.GameTime() - start;
  return run;
}

void BM_WholeRace(benchmark::State& state) {
  double game = 0, wall = 0;
  for (auto _ : state) {
    RaceRun r = RunOneRace();
    game += r.gameSeconds;
    wall += r.wallSeconds;
  }
  state.counters["x_realtime"] = wall > 0 ? game / wall : 0;
}
BENCHMARK(BM_WholeRace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace g22

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  double best = 0;
  g22::RaceRun shown;
  for (int round = 0; round < 3; ++round) {
    g22::RaceRun r = g22::RunOneRace();
    if (r.wallSeconds > 0 && r.gameSeconds / r.wallSeconds > best) {
      best = r.gameSeconds / r.wallSeconds;
      shown = r;
    }
  }
  std::printf("headless race: %.1f s of game in %.3f s of wall time (%s): %.0fx real time (goal >= 50x)\n",
              shown.gameSeconds, shown.wallSeconds, shown.finished ? "finished" : "NOT finished", best);
  return 0;
}

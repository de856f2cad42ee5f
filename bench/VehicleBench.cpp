// Tuning as the driver feels it: 0-100 km/h time and top speed on a long flat straight, full throttle, for the
// gol's engine levels and the camaro at level 3, each against the maximum speed its tuning sets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "physics/ProvingGround.h"
#include "physics/VehicleController.h"

namespace {

struct Run {
  const char* label;
  float maxSpeed;
  float torque;
};

struct Result {
  double zeroToHundred = -1;
  double topSpeed = 0;
  double topSpeedTime = 0;
};

// Full throttle until the speed has stopped rising for a while (or 150 s), sampled every fixed step.
Result Measure(const Run& run) {
  g22::World world;
  world.SetSceneBuilder([&](g22::World& w) {
    g22::PhysicsWorld::Install(w);
    g22::proving::BuildStraight(w, 12000.0f);
    g22::proving::CarDefinition definition;
    definition.maxSpeed = run.maxSpeed;
    definition.torque = run.torque;
    g22::proving::BuildCar(w, definition);
  });
  world.LoadScene();
  auto* car = world.FindComponent<g22::VehicleController>();
  for (int i = 0; i < 50; ++i) world.Tick(g22::World::kFixedStep);  // settle on the springs
  car->input.throttle = 1.0f;
  Result r;
  double t = 0, lastRise = 0;
  for (int i = 0; i < 150 * 50; ++i) {
    world.Tick(g22::World::kFixedStep);
    t += g22::World::kFixedStep;
    if (r.zeroToHundred < 0 && car->speedKmh >= 100.0f) r.zeroToHundred = t;
    if (car->speedKmh > r.topSpeed + 0.05) {
      r.topSpeed = car->speedKmh;
      lastRise = t;
    }
    if (t - lastRise > 10.0) break;
  }
  r.topSpeedTime = lastRise;
  if (std::getenv("G22_BENCH_TRACE")) {
    g22::Vec3 p = car->Object().WorldPosition();
    std::printf("  end at (%.2f %.2f %.1f) up %.3f\n", p.x, p.y, p.z, car->Object().Up().y);
  }
  return r;
}

}  // namespace

int main() {
  const float f = 1.1f;
  std::vector<Run> runs = {{"gol level 0", f * 150, 2000},       {"gol level 1", f * 180, 3000},
                           {"gol level 2", f * 220, 4000},       {"gol level 3", f * 260, 5000},
                           {"camaro level 3", 1.6f * 260, 5000}, {"camaro 3 + turbo 3", 1.6f * 260, 6500}};
  std::printf("%-20s %9s %8s %10s %10s %9s %8s\n", "car", "maxSpeed", "torque", "0-100 s", "top km/h", "top/max",
              "at s");
  bool ok = true;
  double lastGol = 1e9;
  for (size_t i = 0; i < runs.size(); ++i) {
    Result r = Measure(runs[i]);
    double ratio = r.topSpeed / runs[i].maxSpeed;
    std::printf("%-20s %9.1f %8.0f %10.2f %10.1f %9.3f %8.1f\n", runs[i].label, runs[i].maxSpeed, runs[i].torque,
                r.zeroToHundred, r.topSpeed, ratio, r.topSpeedTime);
    if (std::fabs(ratio - 1.0) > 0.03 || r.zeroToHundred < 0) ok = false;
    if (i < 4) {
      if (r.zeroToHundred >= lastGol) ok = false;
      lastGol = r.zeroToHundred;
    }
  }
  std::printf("%s: top speeds within 3 %% of maxSpeed, gol 0-100 falling with every engine level\n",
              ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

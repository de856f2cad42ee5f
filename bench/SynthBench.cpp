// Start-up cost of synthesizing every game clip (the menu theme dominates).
#include <benchmark/benchmark.h>

#include "scene/sound/SynthClips.h"

namespace {

void BM_MakeGameClips(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  for (auto _ : state) {
    g22::GameClips clips = g22::MakeGameClips(rate);
    benchmark::DoNotOptimize(clips.themeMenu01->samples.data());
  }
}
BENCHMARK(BM_MakeGameClips)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

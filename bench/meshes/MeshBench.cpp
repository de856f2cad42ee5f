// What the car bodies cost to build: each model's build time and size, all 22 together, and that against the
// start-up's budget (start to first garage frame, 300 ms). The meshes are built once, on first use, so this is
// what a player waits for the first time each car is shown; the garage's first frame builds one of them.
//
// usage: bench_meshes [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Meshes.h"

int main(int argc, char** argv) {
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  using Clock = std::chrono::steady_clock;
  const auto& keys = g22::app::CarKeys();
  double total = 0;
  size_t vertices = 0, biggest = 0;
  std::printf("%-10s %9s %9s\n", "car", "ms", "vertices");
  for (const std::string& key : keys) {
    std::vector<double> t;
    size_t n = 0;
    for (int r = 0; r < runs; ++r) {
      auto t0 = Clock::now();
      g22::app::MeshData m = g22::app::BuildMesh("car:" + key);
      t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      n = m.vertices.size();
    }
    std::sort(t.begin(), t.end());
    const double median = t[t.size() / 2];
    total += median;
    vertices += n;
    biggest = std::max(biggest, n);
    std::printf("%-10s %9.3f %9zu\n", key.c_str(), median, n);
  }
  std::vector<double> w;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    for (int i = 0; i < 4; ++i) g22::app::BuildMesh("wheel:" + std::to_string(i));
    w.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(w.begin(), w.end());
  std::printf("all 22 bodies: %.2f ms, %zu vertices (largest %zu); the 4 wheels: %.2f ms\n", total, vertices, biggest,
              w[w.size() / 2]);
  std::printf("one body against the 300 ms start budget: %.2f%%; all 22: %.2f%%\n", 100 * total / 22 / 300,
              100 * total / 300);
  return 0;
}

// Preference store throughput: writes against a raw prepared SQLite UPSERT on a file with the same settings,
// measured in the same run, and reads from the in-memory table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/PrefStore.h"

namespace {

// Compares rates gathered in a single run. One Fixture owns a temporary directory with three
// databases, and the benchmark functions reach it through a global pointer, so main sets that
// pointer before anything runs. Each function reports its iterations as items, RatioReporter
// collects the resulting rates under the benchmark's name, and main prints ratios of their medians
// once all runs are over.
constexpr int kKeys = 1000;
constexpr double kWriteRatioGoal = 0.8;
constexpr double kReadGoal = 10e6;

struct Fixture {
  Fixture() {
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "g22-storebench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    log.SetEcho(true);
    for (int i = 0; i < kKeys; ++i) keys.push_back("car.M" + std::to_string(i) + ".speedLevel");
    store = g22::PrefStore::Open(dir + "/store.db", log);
    OpenRaw(dir + "/raw.db", "NORMAL", &raw, &rawUpsert);
    OpenRaw(dir + "/full.db", "FULL", &full, &fullUpsert);
  }
  // Statements go before their connections, since sqlite3_close refuses with SQLITE_BUSY while one
  // is still open. The store is released before its directory is deleted.
  ~Fixture() {
    sqlite3_finalize(rawUpsert);
    sqlite3_close(raw);
    sqlite3_finalize(fullUpsert);
    sqlite3_close(full);
    store.reset();
    std::filesystem::remove_all(dir);
  }

  // The same table, PRAGMAs and statement as the store uses, without anything around them.
  void OpenRaw(const std::string& path, const char* synchronous, sqlite3** db, sqlite3_stmt** upsert) {
    sqlite3_open(path.c_str(), db);
    // With WAL, NORMAL leaves syncing to checkpoints, so an ordinary commit does not wait for one.
    sqlite3_exec(*db, (std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + synchronous + ";").c_str(),
                 nullptr, nullptr, nullptr);
    // There is no IF NOT EXISTS: the path must be a new file, which the fresh directory provides.
    sqlite3_exec(*db,
                 "CREATE TABLE prefs(key BLOB PRIMARY KEY NOT NULL, type INTEGER NOT NULL, ival INTEGER, fval REAL,"
                 " sval BLOB) WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v3(*db,
                       "INSERT INTO prefs(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, ival = excluded.ival, "
                       "fval = excluded.fval, sval = excluded.sval",
                       -1, SQLITE_PREPARE_PERSISTENT, upsert, nullptr);
  }

  std::string dir;
  g22::Log log;
  std::vector<std::string> keys;
  std::unique_ptr<g22::PrefStore> store;
  sqlite3* raw = nullptr;
  sqlite3_stmt* rawUpsert = nullptr;
  sqlite3* full = nullptr;  // the same with synchronous = FULL: what a sync on every commit would cost
  sqlite3_stmt* fullUpsert = nullptr;
};

// Benchmark functions receive only a State, so the shared fixture has to be global. It points at a
// local of main.
Fixture* fixture = nullptr;

// Without a BEGIN, each step is a transaction of its own. The first pass over the keys inserts and
// later ones update: i = 1234 writes 1234 to keys[234].
void Upsert(benchmark::State& state, sqlite3* db, sqlite3_stmt* st) {
  int i = 0;
  for (auto _ : state) {
    const std::string& key = fixture->keys[static_cast<size_t>(i % kKeys)];
    // SQLITE_STATIC makes SQLite read the key in place, which holds because fixture->keys is not
    // changed while benchmarks run.
    sqlite3_bind_blob64(st, 1, key.data(), key.size(), SQLITE_STATIC);
    sqlite3_bind_int(st, 2, 1);
    sqlite3_bind_int(st, 3, i);
    sqlite3_bind_null(st, 4);
    sqlite3_bind_null(st, 5);
    if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    // A stepped statement must be reset before the next round can bind to it again.
    sqlite3_reset(st);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawUpsert(benchmark::State& state) { Upsert(state, fixture->raw, fixture->rawUpsert); }
void BM_RawUpsertFull(benchmark::State& state) { Upsert(state, fixture->full, fixture->fullUpsert); }

// One colour: three keys in one transaction.
void BM_StoreGroupOfThree(benchmark::State& state) {
  g22::PrefStore& store = *fixture->store;
  int i = 0;
  for (auto _ : state) {
    g22::PrefStore::Group colour(store);
    store.SetFloat("GOL_R", static_cast<float>(i));
    store.SetFloat("GOL_G", static_cast<float>(i));
    store.SetFloat("GOL_B", static_cast<float>(i));
    ++i;
  }
  // An item here is a whole group, so the rate counts transactions, not keys.
  state.SetItemsProcessed(state.iterations());
}

// Walks the same keys with the same values as Upsert, so the two rates can be divided by each
// other.
void BM_StoreSetInt(benchmark::State& state) {
  g22::PrefStore& store = *fixture->store;
  int i = 0;
  for (auto _ : state) {
    store.SetInt(fixture->keys[static_cast<size_t>(i % kKeys)], i);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreGetInt(benchmark::State& state) {
  g22::PrefStore& store = *fixture->store;
  // Views are built ahead of the timed loop and point into fixture->keys.
  std::vector<std::string_view> views(fixture->keys.begin(), fixture->keys.end());
  // Gives every key an integer first, so the reads find a value even when a filter runs this
  // benchmark alone.
  for (const auto& key : fixture->keys) store.SetInt(key, 1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetInt(views[i]));
    // Wraps by comparison instead of a division per read; the goal of 10 million reads/s leaves
    // just 100 ns for each.
    if (++i == views.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps every run's rate by benchmark name while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      // Aggregates such as a mean over repetitions are left out, so a median is taken over single
      // runs.
      if (it != run.counters.end() && run.aggregate_name.empty()) {
        // function_name lacks suffixes such as the minimum time, so repeated registrations collect
        // under one key.
        rates[run.run_name.function_name].push_back(it->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Returns 0 for a benchmark that did not run, which main takes as a sign to skip its line. Seven
  // rates give index 3, the middle one; an even count gives the upper of the middle two.
  double Median(const std::string& name) const {
    auto it = rates.find(name);
    if (it == rates.end()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> rates;
};

// Writes wait on the disk, so rates are per wall-clock second. The two writers take turns, so drift in the
// disk's speed during the run lands on both.
void RegisterBenchmarks() {
  constexpr int kTurns = 7;
  for (int turn = 0; turn < kTurns; ++turn) {
    benchmark::RegisterBenchmark("raw_upsert", BM_RawUpsert)->MinTime(0.4)->UseRealTime();
    benchmark::RegisterBenchmark("store_set_int", BM_StoreSetInt)->MinTime(0.4)->UseRealTime();
  }
  for (int turn = 0; turn < 3; ++turn) {
    benchmark::RegisterBenchmark("raw_upsert_full", BM_RawUpsertFull)->MinTime(0.4)->UseRealTime();
    benchmark::RegisterBenchmark("store_group_of_three", BM_StoreGroupOfThree)->MinTime(0.4)->UseRealTime();
  }
  for (int turn = 0; turn < 3; ++turn) benchmark::RegisterBenchmark("store_get_int", BM_StoreGetInt);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Created after the argument check, so a mistyped flag leaves no temporary directory behind.
  Fixture shared;
  fixture = &shared;
  RegisterBenchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  double raw = reporter.Median("raw_upsert");
  double writes = reporter.Median("store_set_int");
  double reads = reporter.Median("store_get_int");
  // A benchmark filter can leave either rate at 0; this also keeps the division valid.
  if (raw > 0 && writes > 0) {
    // For example, 80000 store writes/s against 100000 raw ones prints 0.800. The goal is only
    // printed and does not affect the exit code.
    std::printf("store write ratio: %.3f (medians: store %.0f writes/s, raw UPSERT %.0f writes/s; goal >= %.1f)\n",
                writes / raw, writes, raw, kWriteRatioGoal);
  }
  double full = reporter.Median("raw_upsert_full");
  double groups = reporter.Median("store_group_of_three");
  if (raw > 0 && full > 0) {
    std::printf("synchronous=FULL: %.0f commits/s against %.0f with NORMAL (%.1f times slower)\n", full, raw,
                raw / full);
  }
  if (groups > 0) std::printf("store groups of three keys: %.0f groups/s\n", groups);
  if (reads > 0) {
    std::printf("store read rate: %.1fM reads/s (goal >= %.0fM)\n", reads / 1e6, kReadGoal / 1e6);
  }
  return 0;
}

// The backend's store against raw SQLite: statistic writes per second (each one committed, as a request
// commits it), and a player's rank and the top 30 among 1,000,000 players.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Store.h"

using namespace g22::server;
using Clock = std::chrono::steady_clock;

namespace {

// Measures the store in a temporary directory in two stages. First, raw SQLite and the store
// perform the same series of committed writes on separate files. Then a large board is filled
// directly through SQLite, and ranks are timed twice: by an SQL count and by the store's Rank. The
// counts are kept as expected answers for Rank, so they are taken before any later write moves the
// board. Latencies go through Time, which reports milliseconds.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Writers, Fill and the rank queries all build ids here, so a number below the player count names
// an existing row once the board is filled.
std::string Player(int i) { return "player-" + std::to_string(i); }

// Raw SQLite doing what a statistic write does: one UPSERT of a sum, committed on its own, WAL + NORMAL.
double RawWritesPerSecond(const std::string& path, int writes, int players) {
  // The returned store is not kept; the call is made for the tables it leaves in the file.
  OpenSqliteStore(path);  // the same schema and index
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  // The first write for a player inserts and later ones add. With 1000 players, player-0 is
  // written at i = 0, 1000 and 2000, adding 0, 91 and 81, so its value is then 172.
  sqlite3_prepare_v2(db,
                     "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES(?1, 'G22', 'Ranking', ?2, ?3) "
                     "ON CONFLICT(player_id, name) DO UPDATE SET value = stats.value + excluded.value, "
                     "reached = excluded.reached",
                     -1, &s, nullptr);
  auto t0 = Clock::now();
  for (int i = 0; i < writes; ++i) {
    std::string p = Player(i % players);
    // SQLITE_TRANSIENT makes SQLite copy the id: bindings survive a reset, while p is destroyed at
    // the end of each round.
    sqlite3_bind_text(s, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, i % 101);
    sqlite3_bind_int64(s, 3, i);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  // The clock is read before finalize and close, so the checkpoint that closing may run is not
  // counted.
  double rate = writes / Seconds(t0, Clock::now());
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rate;
}

// Uses the same players and amounts as the raw loop. Opening comes before the clock starts, and
// the rate is computed before the store is destroyed.
double StoreWritesPerSecond(const std::string& path, int writes, int players) {
  auto store = OpenSqliteStore(path);
  auto t0 = Clock::now();
  for (int i = 0; i < writes; ++i) {
    store->WriteStatistics(Player(i % players), "G22", {{"Ranking", i % 101, Aggregation::kSum}});
  }
  return writes / Seconds(t0, Clock::now());
}

// 1,000,000 players with a score each, written in one transaction behind the store's back.
void Fill(const std::string& path, int players) {
  OpenSqliteStore(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The BEGIN stays open after this call, so all the inserts below share a single commit instead
  // of paying for one each.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* a = nullptr;
  sqlite3_stmt* s = nullptr;
  // ?1 appears three times, so a single bind fills the player id, custom id and display name.
  sqlite3_prepare_v2(db, "INSERT INTO accounts(player_id, title_id, custom_id, display_name, created_at) "
                         "VALUES(?1, 'G22', ?1, ?1, 0)", -1, &a, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES(?1, 'G22', 'Ranking', ?2, ?3)",
                     -1, &s, nullptr);
  // A fixed seed gives the same board on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < players; ++i) {
    std::string p = Player(i);
    sqlite3_bind_text(a, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(a);
    sqlite3_reset(a);
    sqlite3_bind_text(s, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    // Values span 0 to 99999, so a million players average ten to a value and ties are common. The
    // distinct reached number below settles their order.
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(rng() % 100000));
    sqlite3_bind_int64(s, 3, i);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(a);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// The process's resident memory in MiB.
double ResidentMiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  // If the status file cannot be opened, the loop is skipped and the result is 0.
  while (f && std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
  }
  if (f) std::fclose(f);
  return kb / 1024;
}

struct Timing {
  double mean, p99;
};

// Calls f with the run number and times each call separately. runs must be at least 1, as both the
// mean and the index depend on it. With 200 runs, p99 is element 198 of the sorted times, the
// second slowest.
template <class F>
Timing Time(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f(i);
    t.push_back(Seconds(t0, Clock::now()) * 1e3);
  }
  std::sort(t.begin(), t.end());
  double sum = 0;
  for (double x : t) sum += x;
  return {sum / runs, t[static_cast<size_t>(runs * 0.99)]};
}

}  // namespace

int main(int argc, char** argv) {
  int players = argc > 1 ? std::atoi(argv[1]) : 1000000;
  std::string tmpl = (std::filesystem::temp_directory_path() / "g22-storebench-XXXXXX").string();
  std::string dir = mkdtemp(tmpl.data());
  constexpr int kWrites = 20000;
  double raw = RawWritesPerSecond(dir + "/raw.sqlite", kWrites, 1000);
  double ours = StoreWritesPerSecond(dir + "/store.sqlite", kWrites, 1000);
  std::printf("statistic writes, each committed: raw SQLite %.0f/s, store %.0f/s (%.2f of raw)\n", raw, ours,
              ours / raw);

  std::printf("filling %d players...\n", players);
  Fill(dir + "/big.sqlite", players);
  // The baseline: SQLite counting the players ahead over the board's index, as the store once did.
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/big.sqlite").c_str(), &db);
  sqlite3_stmt* own = nullptr;
  sqlite3_stmt* ahead = nullptr;
  sqlite3_prepare_v2(db, "SELECT value, reached FROM stats WHERE player_id = ?1 AND name = 'Ranking'", -1, &own, nullptr);
  // Counts the players strictly ahead, so the leader's rank is 0. For value 500 reached at 42, a
  // 700 counts and so does a 500 reached at 10, but a 500 reached at 60 does not.
  sqlite3_prepare_v2(db,
                     "SELECT COUNT(*) FROM stats WHERE title_id = 'G22' AND name = 'Ranking' AND "
                     "(value > ?1 OR (value = ?1 AND reached < ?2))",
                     -1, &ahead, nullptr);
  std::mt19937 rng(11);
  std::vector<std::pair<std::string, int64_t>> sampled;
  Timing counted = Time(200, [&](int) {
    std::string p = Player(static_cast<int>(rng() % players));
    sqlite3_bind_text(own, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(own);
    // The columns are read before own is reset, because its row is no longer available afterwards.
    sqlite3_bind_int64(ahead, 1, sqlite3_column_int64(own, 0));
    sqlite3_bind_int64(ahead, 2, sqlite3_column_int64(own, 1));
    sqlite3_reset(own);
    sqlite3_step(ahead);
    sampled.emplace_back(p, sqlite3_column_int64(ahead, 0));
    sqlite3_reset(ahead);
  });
  sqlite3_finalize(own);
  sqlite3_finalize(ahead);
  sqlite3_close(db);

  auto store = OpenSqliteStore(dir + "/big.sqlite");
  // Taken once the store is open, so the difference covers the first rank and not the opening.
  double before = ResidentMiB();
  auto t0 = Clock::now();
  store->Rank(Player(0), "G22", "Ranking");  // loads the board into the index
  double load = Seconds(t0, Clock::now());
  double indexMiB = ResidentMiB() - before;
  int agree = 0;
  // Must run before the writes below, since the sampled ranks describe the board as filled. A
  // missing rank equals no number and so counts as a disagreement.
  for (const auto& [p, r] : sampled) agree += store->Rank(p, "G22", "Ranking") == r;
  int64_t sum = 0;
  Timing rank = Time(20000, [&](int) {
    sum += store->Rank(Player(static_cast<int>(rng() % players)), "G22", "Ranking").value_or(-1);
  });
  // Ranks while the board moves: each round a write (committed, as a request commits it) and a rank.
  Timing moving = Time(2000, [&](int i) {
    // Each timing covers both calls, so the reported mean is for the pair, not for the rank alone.
    store->WriteStatistics(Player(static_cast<int>(rng() % players)), "G22", {{"Ranking", i % 101, Aggregation::kSum}});
    store->Rank(Player(static_cast<int>(rng() % players)), "G22", "Ranking");
  });
  // Runs on the board as the interleaved writes left it.
  Timing top = Time(2000, [&](int) { store->Leaderboard("G22", "Ranking", 0, 30); });
  std::printf("rank of a player among %d: index mean %.4f ms, p99 %.4f ms; SQLite counting mean %.3f ms, p99 %.3f ms "
              "(%.0fx faster; goal <= 1 ms)\n",
              players, rank.mean, rank.p99, counted.mean, counted.p99, counted.mean / rank.mean);
  std::printf("  the index and SQLite's count agree on %d of %zu sampled players%s\n", agree, sampled.size(),
              sum < 0 ? " (and some had no rank)" : "");
  std::printf("  the index is loaded at the board's first rank: %.2f s and %.0f MiB for %d players\n", load, indexMiB,
              players);
  std::printf("  a committed write and a rank, interleaved: mean %.3f ms, p99 %.3f ms\n", moving.mean, moving.p99);
  std::printf("top 30 from the store among %d: mean %.3f ms, p99 %.3f ms\n", players, top.mean, top.p99);
  std::filesystem::remove_all(dir);
}

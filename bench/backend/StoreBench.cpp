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

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Player(int i) { return "player-" + std::to_string(i); }

// Raw SQLite doing what a statistic write does: one UPSERT of a sum, committed on its own, WAL + NORMAL.
double RawWritesPerSecond(const std::string& path, int writes, int players) {
  OpenSqliteStore(path);  // the same schema and index
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES(?1, 'G22', 'Ranking', ?2, ?3) "
                     "ON CONFLICT(player_id, name) DO UPDATE SET value = stats.value + excluded.value, "
                     "reached = excluded.reached",
                     -1, &s, nullptr);
  auto t0 = Clock::now();
  for (int i = 0; i < writes; ++i) {
    std::string p = Player(i % players);
    sqlite3_bind_text(s, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, i % 101);
    sqlite3_bind_int64(s, 3, i);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  double rate = writes / Seconds(t0, Clock::now());
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rate;
}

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
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* a = nullptr;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO accounts(player_id, title_id, custom_id, display_name, created_at) "
                         "VALUES(?1, 'G22', ?1, ?1, 0)", -1, &a, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES(?1, 'G22', 'Ranking', ?2, ?3)",
                     -1, &s, nullptr);
  std::mt19937 rng(7);
  for (int i = 0; i < players; ++i) {
    std::string p = Player(i);
    sqlite3_bind_text(a, 1, p.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(a);
    sqlite3_reset(a);
    sqlite3_bind_text(s, 1, p.c_str(), -1, SQLITE_TRANSIENT);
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

struct Timing {
  double mean, p99;
};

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
  auto store = OpenSqliteStore(dir + "/big.sqlite");
  std::mt19937 rng(11);
  Timing rank = Time(200, [&](int) { store->Rank(Player(static_cast<int>(rng() % players)), "G22", "Ranking"); });
  Timing top = Time(2000, [&](int) { store->Leaderboard("G22", "Ranking", 0, 30); });
  std::printf("rank of a player among %d: mean %.3f ms, p99 %.3f ms (goal <= 1 ms)\n", players, rank.mean, rank.p99);
  std::printf("top 30 from the store among %d: mean %.3f ms, p99 %.3f ms\n", players, top.mean, top.p99);
  std::filesystem::remove_all(dir);
}

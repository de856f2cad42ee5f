// A player's rank from the store's index, checked against the leaderboard's own SQL order on each store:
// ties, updates that move a player up and down, a board loaded late, a restart, another process's writes,
// and writes that fail.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Store.h"
#include "support/GameHarness.h"
#include "support/PgCluster.h"

namespace g22::server {
namespace {

struct Write {
  const char* player;
  const char* statistic;
  Aggregation aggregation;
  int64_t value;
};

constexpr Aggregation kSum = Aggregation::kSum, kLast = Aggregation::kLast, kMax = Aggregation::kMax,
                      kMin = Aggregation::kMin;

struct Case {
  const char* what;
  std::vector<Write> writes;
};

const Case kCases[] = {
    {"equal values rank by who got there first",
     {{"a", "Ranking", kSum, 100}, {"b", "Ranking", kSum, 100}, {"c", "Ranking", kSum, 100}}},
    {"reaching a tie later stands below it",
     {{"a", "Ranking", kSum, 50}, {"b", "Ranking", kSum, 100}, {"a", "Ranking", kSum, 50}}},
    {"a sum moves a player up past several",
     {{"a", "Ranking", kSum, 10}, {"b", "Ranking", kSum, 20}, {"c", "Ranking", kSum, 30}, {"a", "Ranking", kSum, 100}}},
    {"a last value moves a player down",
     {{"a", "Speed", kLast, 90}, {"b", "Speed", kLast, 80}, {"c", "Speed", kLast, 85}, {"a", "Speed", kLast, 10}}},
    {"going back to an earlier value counts as reaching it again",
     {{"a", "Speed", kLast, 50}, {"b", "Speed", kLast, 50}, {"a", "Speed", kLast, 40}, {"a", "Speed", kLast, 50}}},
    {"adding nothing keeps the place",
     {{"a", "Ranking", kSum, 50}, {"b", "Ranking", kSum, 50}, {"a", "Ranking", kSum, 0}}},
    {"a lower write to a max changes nothing",
     {{"a", "Best", kMax, 70}, {"b", "Best", kMax, 70}, {"a", "Best", kMax, 60}, {"b", "Best", kMax, 71}}},
    {"a min only goes down",
     {{"a", "Lap", kMin, 50}, {"b", "Lap", kMin, 40}, {"a", "Lap", kMin, 30}, {"a", "Lap", kMin, 45}}},
    {"boards of different statistics are apart",
     {{"a", "Ranking", kSum, 10},
      {"a", "Speed", kLast, 99},
      {"b", "Speed", kLast, 98},
      {"b", "Ranking", kSum, 20},
      {"c", "Ranking", kSum, 0}}},
};

enum class Kind { kSqlite, kPostgres };

class Rank : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kPostgres) {
      pg_ = std::make_unique<test::PgCluster>();
      if (pg_->Url().empty()) GTEST_SKIP() << "no PostgreSQL cluster here: " << pg_->Why();
    }
    store_ = Open();
  }
  std::unique_ptr<Store> Open() {
    return pg_ ? OpenPostgresStore(pg_->Url()) : OpenSqliteStore(dir_.Path() + "/backend.sqlite");
  }
  void Account(Store& store, const std::string& player, const std::string& title = "G22") {
    store.LoginAccount(title, player, true, player, "ticket-" + title + player, 1);
  }

  // Every player's rank on `statistic`, as the store's index answers it and as the board's SQL order has it.
  static void ExpectAgreesWithTheBoard(Store& store, const std::string& statistic, const std::string& what,
                                       const std::string& title = "G22") {
    std::vector<BoardEntry> board = store.Leaderboard(title, statistic, 0, 100);
    for (const char* name : {"a", "b", "c", "d"}) {
      std::string p = (title == "G22" ? "" : title) + name;
      std::optional<int64_t> expected;
      for (const BoardEntry& e : board) {
        if (e.playerId == p) expected = e.position;
      }
      EXPECT_EQ(store.Rank(p, title, statistic), expected) << what << ": player " << p << " on " << statistic;
    }
  }

  test::TempDir dir_;
  std::unique_ptr<test::PgCluster> pg_;
  std::unique_ptr<Store> store_;
};

TEST_P(Rank, AgreesWithTheBoardWhetherLoadedBeforeOrAfterTheWrites) {
  // Each case in a title of its own, so its boards start empty and are loaded at the first ask.
  int n = 0;
  for (bool askAfterEachWrite : {false, true}) {
    for (const Case& c : kCases) {
      std::string title = "T" + std::to_string(n++);
      std::string what = std::string(c.what) + (askAfterEachWrite ? " (asked after each write)" : "");
      for (const char* p : {"a", "b", "c", "d"}) Account(*store_, title + p, title);
      for (const Write& w : c.writes) {
        store_->WriteStatistics(title + w.player, title, {{w.statistic, w.value, w.aggregation}});
        if (askAfterEachWrite) ExpectAgreesWithTheBoard(*store_, w.statistic, what, title);
      }
      for (const Write& w : c.writes) ExpectAgreesWithTheBoard(*store_, w.statistic, what, title);
      EXPECT_EQ(store_->Rank(title + "d", title, "Ranking"), std::nullopt) << what << ": d has no value";
    }
  }
}

TEST_P(Rank, KeepsTitlesApartAndSurvivesARestart) {
  for (const char* p : {"a", "b", "c"}) Account(*store_, p);
  Account(*store_, "x", "OTHER");
  store_->WriteStatistics("x", "OTHER", {{"Ranking", 1000, kSum}});
  EXPECT_EQ(store_->Rank("x", "OTHER", "Ranking"), 0);
  store_->WriteStatistics("b", "G22", {{"Ranking", 30, kSum}});
  store_->WriteStatistics("a", "G22", {{"Ranking", 30, kSum}});
  ExpectAgreesWithTheBoard(*store_, "Ranking", "before the restart");
  store_.reset();
  store_ = Open();
  ExpectAgreesWithTheBoard(*store_, "Ranking", "after the restart");
  store_->WriteStatistics("c", "G22", {{"Ranking", 30, kSum}});
  store_->WriteStatistics("a", "G22", {{"Ranking", 1, kSum}});
  ExpectAgreesWithTheBoard(*store_, "Ranking", "written after the restart");
  EXPECT_EQ(store_->Rank("a", "G22", "Ranking"), 0);
  EXPECT_EQ(store_->Rank("x", "OTHER", "Ranking"), 0);
}

// The index of one process follows the writes another makes to the same database. The other's writes arrive
// a moment after they commit, so the ranks are awaited (a generous deadline for a loaded machine).
TEST_P(Rank, FollowsTheWritesOfAnotherProcess) {
  if (!pg_) GTEST_SKIP() << "only PostgreSQL is shared between processes";
  std::unique_ptr<Store> other = Open();
  for (const char* p : {"a", "b", "c", "d"}) Account(*store_, p);
  store_->WriteStatistics("a", "G22", {{"Ranking", 10, kSum}});
  ASSERT_EQ(store_->Rank("a", "G22", "Ranking"), 0);  // this process's board is loaded now
  struct Step {
    const char* player;
    int64_t value;
    std::vector<std::optional<int64_t>> ranks;  // of a, b, c, d afterwards
  } steps[] = {
      {"b", 20, {1, 0, std::nullopt, std::nullopt}},
      {"c", 20, {2, 0, 1, std::nullopt}},  // c ties with b, later
      {"a", 15, {0, 1, 2, std::nullopt}},
      {"d", 5, {0, 1, 2, 3}},
      {"c", 1, {0, 2, 1, 3}},
  };
  const char* names[] = {"a", "b", "c", "d"};
  for (const Step& s : steps) {
    other->WriteStatistics(s.player, "G22", {{"Ranking", s.value, kSum}});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::optional<int64_t>> seen;
    do {
      seen.clear();
      for (const char* n : names) seen.push_back(store_->Rank(n, "G22", "Ranking"));
      if (seen == s.ranks) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(seen, s.ranks) << "after " << s.player << " +" << s.value;
    ExpectAgreesWithTheBoard(*store_, "Ranking", "after the other process wrote");
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Rank, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const auto& info) { return info.param == Kind::kSqlite ? "Sqlite" : "Postgres"; });

// Writes refused by the database never reach the index, though one of their statistics was already
// written when the next was refused, and though others in the same group commit went through: a trigger
// put in behind the store's back refuses every write of 13 to "Lap".
TEST(RankSqlite, WritesThatFailLeaveTheIndexAsTheTable) {
  test::TempDir dir;
  std::string path = dir.Path() + "/backend.sqlite";
  std::unique_ptr<Store> store = OpenSqliteStore(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE UPDATE ON stats WHEN NEW.name = 'Lap' AND NEW.value - OLD.value = 13 "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::vector<std::string> players;
  for (int i = 0; i < 8; ++i) {
    players.push_back("p" + std::to_string(i));
    store->LoginAccount("G22", players.back(), true, players.back(), "t" + players.back(), 1);
    store->WriteStatistics(players.back(), "G22", {{"Ranking", 100 * i, kSum}, {"Lap", 0, kSum}});
  }
  ASSERT_EQ(store->Rank("p0", "G22", "Ranking"), 7);
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const std::string& p = players[(t * 3 + i) % players.size()];
        try {
          store->WriteStatistics(p, "G22", {{"Ranking", 60 + i % 50, kSum}, {"Lap", (i * 7 + t) % 20, kSum}});
        } catch (const StoreError&) {
          ++refused;
        }
      }
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_GT(refused.load(), 0);
  // And last a refused write that would have put the last player first, with no good one after it.
  std::string last = store->Leaderboard("G22", "Ranking", 7, 1).at(0).playerId;
  EXPECT_THROW(store->WriteStatistics(last, "G22", {{"Ranking", 100000, kSum}, {"Lap", 13, kSum}}), StoreError);
  EXPECT_EQ(store->Rank(last, "G22", "Ranking"), 7);
  std::vector<BoardEntry> board = store->Leaderboard("G22", "Ranking", 0, 100);
  ASSERT_EQ(board.size(), players.size());
  for (const BoardEntry& e : board) EXPECT_EQ(store->Rank(e.playerId, "G22", "Ranking"), e.position) << e.playerId;
}

// Two rows with the same value reached at the same moment (only possible behind the store's back) tie: the
// same rank for both, and the next one below both.
TEST(RankSqlite, RowsTiedInValueAndTimeShareTheirRank) {
  test::TempDir dir;
  std::string path = dir.Path() + "/backend.sqlite";
  OpenSqliteStore(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO stats VALUES('a','G22','Ranking',50,7), ('b','G22','Ranking',50,7), "
                         "('c','G22','Ranking',50,8), ('d','G22','Ranking',60,9)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::unique_ptr<Store> store = OpenSqliteStore(path);
  EXPECT_EQ(store->Rank("d", "G22", "Ranking"), 0);
  EXPECT_EQ(store->Rank("a", "G22", "Ranking"), 1);
  EXPECT_EQ(store->Rank("b", "G22", "Ranking"), 1);
  EXPECT_EQ(store->Rank("c", "G22", "Ranking"), 3);
}

}  // namespace
}  // namespace g22::server

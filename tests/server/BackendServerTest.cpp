// The real garagem22-server process: its HTTP limits, its stop, and what survives a SIGKILL, on each store.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/GameHarness.h"
#include "support/PgCluster.h"
#include "support/ServerProcess.h"

namespace g22::test {
namespace {

using nlohmann::json;

// Drives running server processes over real HTTP: a test starts one, posts JSON to it through a
// small blocking client, then stops or kills it, and where it starts it again, checks what the new
// process still knows. The parameterized tests run once for each store kind, with the fixture
// bringing up a PostgreSQL cluster for one kind and passing no store option for the other. Tickets
// from a login are handed explicitly to later calls, so a test can carry one across a restart or
// to a second process. A client is tied to one port and is built after the start it belongs to.
class Http {
 public:
  explicit Http(int port) : client_("127.0.0.1", port) {
    // Turns off Nagle's algorithm, so a small request is not held back waiting for the
    // acknowledgement of earlier data.
    client_.set_tcp_nodelay(true);
    // A server that accepts the connection but stays silent gives a failed result after 20 s
    // instead of hanging the test.
    client_.set_read_timeout(20, 0);
  }
  // Returns the raw result, so a caller can look at a refusal's status, or at a result that is
  // false because no response came. An empty ticket sends no Authorization header, which is how
  // the 401 case below is made.
  httplib::Result Post(const std::string& path, const json& body, const std::string& ticket = "") {
    httplib::Headers h;
    if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
    return client_.Post(path.c_str(), h, body.dump(), "application/json");
  }
  // For calls that must succeed. It returns a value, so it can only record failures with EXPECT,
  // and the test goes on: no response gives a null json, and another status still gives its parsed
  // body.
  json Ok(const std::string& path, const json& body, const std::string& ticket = "") {
    httplib::Result r = Post(path, body, ticket);
    EXPECT_TRUE(r) << path;
    if (!r) return json();
    EXPECT_EQ(r->status, 200) << path << ": " << r->body;
    // The last argument turns off parse exceptions; a malformed body comes back as a discarded
    // value.
    return json::parse(r->body, nullptr, false);
  }
  json Login(const std::string& customId) {
    return Ok("/v1/login", {{"titleId", "G22"}, {"customId", customId}, {"createAccount", true}});
  }
  // For requests that Post cannot form, such as a body that is not JSON or a set of extra headers.
  httplib::Client& Raw() { return client_; }

 private:
  httplib::Client client_;
};

// The extra brace level makes an array of one object: OneScore(25) is
// {"statistics":[{"name":"Ranking","value":25}]}. The value is added to the total, not stored in
// its place.
json OneScore(int value) { return {{"statistics", {{{"name", "Ranking"}, {"value", value}}}}}; }

enum class StoreKind { kSqlite, kPostgres };

class BackendServer : public ::testing::TestWithParam<StoreKind> {
 protected:
  // A skip here also skips the test body. For SQLite pg_ stays null, and Opts reads that as the
  // sign to leave out --store.
  void SetUp() override {
    if (GetParam() == StoreKind::kPostgres) {
      pg_ = std::make_unique<PgCluster>();
      if (pg_->Url().empty()) GTEST_SKIP() << "no PostgreSQL cluster here: " << pg_->Why();
    }
  }
  // All requests come from the loopback address, so a limit per address would throttle the tests
  // themselves. The extra arguments go last.
  ServerProcess::Options Opts(std::vector<std::string> extra = {}) {
    ServerProcess::Options o;
    o.args = {"--rate-per-address", "0"};
    if (pg_) o.args.insert(o.args.end(), {"--store", pg_->Url()});
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    return o;
  }
  // Owned by the fixture, so the cluster outlives the server processes that are local to a test
  // body.
  std::unique_ptr<PgCluster> pg_;
};

TEST_P(BackendServer, ServesTheGameAndStopsCleanlyOnSigterm) {
  ServerProcess server(Opts());
  ASSERT_TRUE(server.Start()) << server.Output();
  Http http(server.Port());
  json login = http.Login("device-1");
  std::string ticket = login["sessionTicket"];
  http.Ok("/v1/displayName", {{"displayName", "Zé"}}, ticket);
  http.Ok("/v1/statistics/update", OneScore(100), ticket);
  http.Ok("/v1/statistics/update", OneScore(25), ticket);
  json stats = http.Ok("/v1/statistics/get", json::object(), ticket);
  EXPECT_EQ(stats["statistics"][0]["value"], 125);
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  EXPECT_EQ(server.Output().find(ticket), std::string::npos) << "a ticket never reaches the output";

  // The ticket outlives the process.
  ASSERT_TRUE(server.Start()) << server.Output();
  // The port is read again after the restart, and the old client is left unused.
  Http again(server.Port());
  json board = again.Ok("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, ticket);
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["displayName"], "Zé");
  EXPECT_EQ(board["entries"][0]["value"], 125);

  // A player's own place is counted as the leaderboard counts it: none before a first score, then moving
  // as the others overtake.
  const json ranking{{"statistic", "Ranking"}};
  std::string second = again.Login("device-2")["sessionTicket"];
  // The position is null, not a last place, until the player has a score.
  EXPECT_TRUE(again.Ok("/v1/leaderboard/player", ranking, second)["position"].is_null());
  again.Ok("/v1/statistics/update", OneScore(100), second);
  EXPECT_EQ(again.Ok("/v1/leaderboard/player", ranking, second)["position"], 1);
  EXPECT_EQ(again.Ok("/v1/leaderboard/player", ranking, ticket)["position"], 0);
  // 100 + 30 = 130 passes the first player's 125, so the two positions swap.
  again.Ok("/v1/statistics/update", OneScore(30), second);
  EXPECT_EQ(again.Ok("/v1/leaderboard/player", ranking, second)["position"], 0);
  EXPECT_EQ(again.Ok("/v1/leaderboard/player", ranking, ticket)["position"], 1);
  json after = again.Ok("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, second);
  ASSERT_EQ(after["entries"].size(), 2u);
  EXPECT_EQ(after["entries"][0]["position"], 0);
  EXPECT_EQ(after["entries"][0]["value"], 130);
  httplib::Result unsigned_ = again.Post("/v1/leaderboard/player", ranking);
  ASSERT_TRUE(unsigned_);
  EXPECT_EQ(unsigned_->status, 401);
  httplib::Result badName = again.Post("/v1/leaderboard/player", {{"statistic", "Rank'ing; --"}}, second);
  ASSERT_TRUE(badName);
  EXPECT_EQ(badName->status, 400);
}

TEST_P(BackendServer, OversizedAndOverHeaderedRequestsAreRefusedWithAJsonError) {
  ServerProcess server(Opts());
  ASSERT_TRUE(server.Start()) << server.Output();
  Http http(server.Port());
  // Blanks are not valid JSON either, so getting 413 and not 400 shows that the size is checked
  // before the body is parsed.
  httplib::Result big = http.Raw().Post("/v1/login", std::string(64 * 1024, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(json::parse(big->body)["error"]["code"], "body_too_large");

  httplib::Headers many;
  for (int i = 0; i < 40; ++i) many.emplace("X-Pad-" + std::to_string(i), "x");
  httplib::Result headers = http.Raw().Post("/v1/login", many, "{}", "application/json");
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->status, 431);
  EXPECT_EQ(json::parse(headers->body)["error"]["code"], "too_many_headers");
}

TEST_P(BackendServer, ASigkillDuringWritesLosesNoAcknowledgedWrite) {
  // Writes without a per-account limit, so the writers are still busy whenever the kill comes.
  TempDir dir;
  std::string rules = dir.Path() + "/statistics.json";
  // The temporary stream closes at the end of this statement, so the rules are on disk before the
  // server starts and reads them.
  std::ofstream(rules) << R"({"Ranking":{"aggregation":"sum","min":0,"max":100,"writesPerMinute":1e9}})";
  ServerProcess server(Opts({"--statistics", rules}));
  ASSERT_TRUE(server.Start()) << server.Output();
  constexpr int kAccounts = 16;
  std::vector<std::string> tickets;
  {
    Http http(server.Port());
    for (int i = 0; i < kAccounts; ++i) tickets.push_back(http.Login("kill-" + std::to_string(i))["sessionTicket"]);
  }
  // Atomics cannot be moved, so the vector gets its full size here and is never resized.
  std::vector<std::atomic<int>> acked(kAccounts);
  std::atomic<int> total{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // The port is copied on the main thread, so no writer touches the server object while it is
    // being killed.
    writers.emplace_back([&, w, port = server.Port()] {
      Http http(port);
      for (int round = 0; round < 5000; ++round) {
        // Each writer has its own accounts (writer 1 has 1, 5, 9 and 13) and waits for each
        // answer. An account thus has at most one write in flight, which is what limits the
        // surplus after the kill to one.
        for (int a = w; a < kAccounts; a += 4) {
          httplib::Result r = http.Post("/v1/statistics/update", OneScore(1), tickets[a]);
          if (!r) {  // the server is gone
            ++finished;
            return;
          }
          if (r->status == 200) {
            // Counted only after the 200 has arrived, so acked is a lower bound on what the store
            // must hold.
            ++acked[a];
            ++total;
          }
        }
      }
      ++finished;
    });
  }
  while (total < 150 && finished < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_LT(finished, 4) << "the writers ended before the kill; the kill came too late to test anything";
  server.Kill();
  for (std::thread& t : writers) t.join();

  ASSERT_TRUE(server.Start()) << server.Output();
  Http http(server.Port());
  for (int a = 0; a < kAccounts; ++a) {
    json stats = http.Ok("/v1/statistics/get", json::object(), tickets[a]);
    // An account whose writes were all cut off has no statistics entry, which counts as 0.
    int64_t value = stats["statistics"].empty() ? 0 : stats["statistics"][0]["value"].get<int64_t>();
    // A write in flight at the kill may have been stored without its answer: at most one more.
    EXPECT_GE(value, acked[a]) << "account " << a;
    EXPECT_LE(value, acked[a] + 1) << "account " << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendServer, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         [](const auto& info) { return info.param == StoreKind::kSqlite ? "Sqlite" : "Postgres"; });

TEST(BackendServerPostgres, TwoProcessesShareAccountsTicketsAndTheLeaderboard) {
  PgCluster pg;
  if (pg.Url().empty()) GTEST_SKIP() << "no PostgreSQL cluster here: " << pg.Why();
  ServerProcess::Options o;
  o.args = {"--store", pg.Url(), "--rate-per-address", "0"};
  ServerProcess a(o), b(o);
  ASSERT_TRUE(a.Start()) << a.Output();
  ASSERT_TRUE(b.Start()) << b.Output();
  Http ha(a.Port()), hb(b.Port());
  json first = ha.Login("shared-device");
  json second = hb.Login("shared-device");
  EXPECT_EQ(first["playerId"], second["playerId"]) << "one account, whichever process is asked";
  // B finds the account that A has just created, so the login reads the shared store.
  EXPECT_FALSE(second["newlyCreated"]);
  std::string ticketFromA = first["sessionTicket"];
  hb.Ok("/v1/displayName", {{"displayName", "Dupla"}}, ticketFromA);  // a ticket of A works on B
  ha.Ok("/v1/statistics/update", OneScore(100), ticketFromA);
  hb.Ok("/v1/statistics/update", OneScore(25), ticketFromA);
  std::string other = hb.Login("other-device")["sessionTicket"];
  ha.Ok("/v1/statistics/update", OneScore(100), other);
  json boardA = ha.Ok("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, other);
  json boardB = hb.Ok("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, ticketFromA);
  EXPECT_EQ(boardA, boardB);
  ASSERT_EQ(boardA["entries"].size(), 2u);
  EXPECT_EQ(boardA["entries"][0]["displayName"], "Dupla");
  EXPECT_EQ(boardA["entries"][0]["value"], 125);

  // An account's 30 writes a minute are counted in the store: writes sent in turn to both processes stop
  // at 30 in all (one is spent above), not at 30 in each. The bucket refills by one every 2 s while this
  // runs, so a slow machine lets a few more through.
  auto start = std::chrono::steady_clock::now();
  int accepted = 0;
  for (int i = 0; i < 60; ++i) {
    // Even turns go to A and odd ones to B, 30 attempts each; separate counters would accept
    // nearly all 60.
    httplib::Result r = (i % 2 ? hb : ha).Post("/v1/statistics/update", OneScore(1), other);
    ASSERT_TRUE(r);
    if (r->status == 200) ++accepted;
    else EXPECT_EQ(r->status, 429) << r->body;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(accepted, 29);
  // The extra 1 covers a refill at the edge of the measured time: after 3 s the bound is 29 + 1 +
  // 1 = 31.
  EXPECT_LE(accepted, 29 + 1 + static_cast<int>(seconds / 2)) << "in " << seconds << " s";
}

}  // namespace
}  // namespace g22::test

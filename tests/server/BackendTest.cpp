// The backend's handlers in process, over a real SQLite file, with a clock the test moves.
#include "Backend.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "RelayToken.h"
#include "support/GameHarness.h"

namespace g22::server {
namespace {

using nlohmann::json;

// Calls the request handler directly, without sockets, over a SQLite file in a temporary
// directory. A test logs in to get a ticket, passes it through the JSON helpers, and checks the
// status, the error code and what later reads show. The time is a member of the fixture that
// stands still until a test moves it, so expiry and rate limits come out the same on a slow
// machine. Open can be called again in the middle of a test to build a new backend over the same
// file, which stands for a restart or a change of configuration.
class BackendTest : public ::testing::Test {
 protected:
  BackendTest() { Open(); }

  void Open(double ratePerAddress = 0) {
    // The old backend goes first, so that it has let go of the database before the new one opens
    // the same file.
    backend_.reset();
    BackendConfig config;
    config.relayKey = kKey;
    config.requestsPerSecondPerAddress = ratePerAddress;
    // The clock reads now_ through this at each call, so a test moves time for the live backend
    // just by changing the member.
    backend_ = std::make_unique<Backend>(OpenSqliteStore(DbPath()), config, [this] { return now_; });
  }
  std::string DbPath() const { return dir_.Path() + "/backend.sqlite"; }

  // The usual way in: a JSON body and a bare ticket. An empty ticket gives an empty authorization,
  // not a "Bearer " with nothing after it.
  Response Call(const std::string& path, const json& body, const std::string& ticket = "",
                const std::string& address = "10.0.0.1") {
    return Raw(path, body.dump(), ticket.empty() ? "" : "Bearer " + ticket, address);
  }
  // Passes the body and the authorization on unchanged, for requests that are malformed on
  // purpose.
  Response Raw(const std::string& path, const std::string& body, const std::string& authorization,
               const std::string& address = "10.0.0.1") {
    return backend_->Handle({path, body, authorization, address});
  }
  static json Body(const Response& r) { return json::parse(r.body); }
  // Meant for refusals: an answer without an error code makes the conversion to a string throw,
  // which fails the test.
  static std::string Code(const Response& r) { return Body(r)["error"]["code"]; }

  // Logs in (creating the account) and returns the session ticket.
  std::string Login(const std::string& customId, json* answer = nullptr) {
    Response r = Call("/v1/login", {{"titleId", "G22"}, {"customId", customId}, {"createAccount", true}});
    EXPECT_EQ(r.status, 200) << r.body;
    if (answer) *answer = Body(r);
    return Body(r)["sessionTicket"];
  }
  // Adds to the running total. The ASSERT leaves only this helper, so the calling test goes on
  // after a failure.
  void AddScore(const std::string& ticket, int value) {
    Response r = Call("/v1/statistics/update", {{"statistics", {{{"name", "Ranking"}, {"value", value}}}}}, ticket);
    ASSERT_EQ(r.status, 200) << r.body;
  }
  json Board(const std::string& ticket, int start = 0, int max = 30) {
    Response r = Call("/v1/leaderboard", {{"statistic", "Ranking"}, {"start", start}, {"max", max}}, ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    return Body(r)["entries"];
  }

  // The backend signs relay tokens with this key and the tests verify them with it, so both must
  // use the same one.
  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  // Declared before backend_ and so destroyed after it: the database is closed before its
  // directory goes. The clock below also has to outlive the backend that reads it.
  test::TempDir dir_;
  int64_t now_ = 1'800'000'000;
  std::unique_ptr<Backend> backend_;
};

TEST_F(BackendTest, LoginCreatesOnceThenFindsTheSameAccountWithAFreshTicketAndASignedRelayToken) {
  json first, second;
  std::string t1 = Login("device-1", &first);
  std::string t2 = Login("device-1", &second);
  EXPECT_TRUE(first["newlyCreated"]);
  EXPECT_FALSE(second["newlyCreated"]);
  EXPECT_EQ(first["playerId"], second["playerId"]);
  EXPECT_NE(t1, t2);
  EXPECT_GE(t1.size(), 32u) << "at least 128 random bits";
  // Checked against the same clock the backend signed with, so the token has no age here.
  TokenCheck relay = VerifyRelayToken(first["relayToken"].get<std::string>(), kKey, now_);
  ASSERT_TRUE(relay.claims);
  EXPECT_EQ(relay.claims->playerId, first["playerId"]);
  EXPECT_EQ(relay.claims->titleId, "G22");

  // The same custom id in another title is another account; without createAccount a missing one is refused.
  Response other = Call("/v1/login", {{"titleId", "OTHER"}, {"customId", "device-1"}, {"createAccount", true}});
  EXPECT_NE(Body(other)["playerId"], first["playerId"]);
  // With createAccount false, an unknown id is an error and not a silent new account.
  Response missing = Call("/v1/login", {{"titleId", "G22"}, {"customId", "nobody"}, {"createAccount", false}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(Code(missing), "account_not_found");

  // A fresh relay token can be had with the session ticket alone, without another login.
  Response token = Call("/v1/relayToken", json::object(), t2);
  ASSERT_EQ(token.status, 200);
  EXPECT_TRUE(VerifyRelayToken(Body(token)["relayToken"].get<std::string>(), kKey, now_).claims);
}

TEST_F(BackendTest, TicketsAreKeptOnlyAsHashesAndSurviveARestart) {
  std::string ticket = Login("device-1");
  // Nothing held in memory survives this, so the ticket can only be recognised from the file.
  Open();  // a new backend over the same file
  EXPECT_EQ(Call("/v1/statistics/get", json::object(), ticket).status, 200);
  // Closes the database before its raw bytes are read.
  backend_.reset();
  std::ifstream db(DbPath(), std::ios::binary);
  std::stringstream bytes;
  bytes << db.rdbuf();
  // In write-ahead mode recent changes can sit in this side file, so the search covers it too. If
  // the file does not exist, nothing is added.
  std::ifstream wal(DbPath() + "-wal", std::ios::binary);
  bytes << wal.rdbuf();
  EXPECT_EQ(bytes.str().find(ticket), std::string::npos);
}

TEST_F(BackendTest, RankingSumsEveryRaceAndTheBoardRanksTiesByWhoGotThereFirst) {
  std::string a = Login("a"), b = Login("b"), c = Login("c");
  for (auto [t, name] : {std::pair{a, "Ana"}, {b, "Bia"}, {c, "Caio"}}) {
    ASSERT_EQ(Call("/v1/displayName", {{"displayName", name}}, t).status, 200);
  }
  // The clock does not move during these writes, so a and c reach 125 at the same second. Their
  // order must come from something finer than the time.
  AddScore(a, 100);
  AddScore(a, 25);  // a: 125
  AddScore(b, 100);
  AddScore(c, 100);
  AddScore(c, 25);  // c: 125, reached after a
  AddScore(b, 0);   // b stays 100

  Response stats = Call("/v1/statistics/get", json::object(), a);
  EXPECT_EQ(Body(stats)["statistics"], json::parse(R"([{"name":"Ranking","value":125}])"));
  json board = Board(b);
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0]["displayName"], "Ana");
  EXPECT_EQ(board[1]["displayName"], "Caio");
  EXPECT_EQ(board[2]["displayName"], "Bia");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(board[i]["position"], i);
  EXPECT_EQ(board[1]["value"], 125);

  // Positions count from the top of the whole board, not of the page: start 1 and max 1 give the
  // second entry with position 1.
  json page = Board(b, 1, 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["displayName"], "Caio");
  EXPECT_EQ(page[0]["position"], 1);

  // Without createAccount the login still finds an existing account; it is used here only to learn
  // the player's id.
  std::string bId = Body(Call("/v1/login", {{"titleId", "G22"}, {"customId", "b"}}))["playerId"];
  // The rank counts from 0, so the third place is 2, in step with the board's positions.
  EXPECT_EQ(backend_->GetStore().Rank(bId, "G22", "Ranking"), 2);
}

TEST_F(BackendTest, NamesAskedForSelectStatisticsAndUnknownOnesAnswerNothing) {
  std::string t = Login("a");
  AddScore(t, 40);
  EXPECT_EQ(Body(Call("/v1/statistics/get", {{"names", {"Ranking"}}}, t))["statistics"].size(), 1u);
  // Reading an unknown statistic gives an empty list, while writing one is refused with
  // unknown_statistic, as the next test shows.
  EXPECT_EQ(Body(Call("/v1/statistics/get", {{"names", {"Other"}}}, t))["statistics"].size(), 0u);
}

TEST_F(BackendTest, HostileRequestsGetTheirErrorAndStoreNothing) {
  std::string victim = Login("victim");
  ASSERT_EQ(Call("/v1/displayName", {{"displayName", "Original"}}, victim).status, 200);
  // A ticket signed like a relay token, a ticket of the right shape that was never issued, a cut one.
  std::string forged = std::string(64, 'a');
  std::string cut = victim.substr(0, victim.size() - 1);
  // Takes any JSON value, so the same body can carry a negative number, a fraction or a text as
  // the score.
  auto update = [](json value) { return json{{"statistics", {{{"name", "Ranking"}, {"value", value}}}}}; };
  // Each case is one raw request with the status and error code it must get. The values sit close
  // to the limits where that matters: 26 characters for a name, 101 for a custom id or a score.
  // 2^64 is one more than the largest 64-bit unsigned integer, so it must be refused rather than
  // wrapped to 0.
  struct Case {
    const char* what;
    std::string path, body, authorization;
    int status;
    const char* code;
  } cases[] = {
      {"missing ticket", "/v1/statistics/update", update(100).dump(), "", 401, "not_authenticated"},
      {"forged ticket", "/v1/statistics/update", update(100).dump(), "Bearer " + forged, 401, "invalid_ticket"},
      {"cut ticket", "/v1/statistics/update", update(100).dump(), "Bearer " + cut, 401, "invalid_ticket"},
      {"not a bearer", "/v1/statistics/update", update(100).dump(), victim, 401, "not_authenticated"},
      {"huge ticket", "/v1/leaderboard", "{}", "Bearer " + std::string(100000, 'x'), 401, "not_authenticated"},
      {"score of 10^9", "/v1/statistics/update", update(1000000000).dump(), "Bearer " + victim, 400,
       "value_out_of_range"},
      {"negative score", "/v1/statistics/update", update(-5).dump(), "Bearer " + victim, 400, "value_out_of_range"},
      {"fractional score", "/v1/statistics/update", update(12.5).dump(), "Bearer " + victim, 400,
       "value_out_of_range"},
      {"score as text", "/v1/statistics/update", update("100").dump(), "Bearer " + victim, 400, "value_out_of_range"},
      {"2^64 score", "/v1/statistics/update", R"({"statistics":[{"name":"Ranking","value":18446744073709551616}]})",
       "Bearer " + victim, 400, "value_out_of_range"},
      {"unknown statistic", "/v1/statistics/update",
       json{{"statistics", {{{"name", "Coins"}, {"value", 1}}}}}.dump(), "Bearer " + victim, 400,
       "unknown_statistic"},
      {"one bad entry spoils the write", "/v1/statistics/update",
       json{{"statistics", {{{"name", "Ranking"}, {"value", 10}}, {{"name", "Ranking"}, {"value", 101}}}}}.dump(),
       "Bearer " + victim, 400, "value_out_of_range"},
      {"SQL in a statistic name", "/v1/statistics/update",
       json{{"statistics", {{{"name", "Ranking';DROP TABLE stats;--"}, {"value", 1}}}}}.dump(), "Bearer " + victim,
       400, "invalid_request"},
      {"SQL in a name without spaces", "/v1/statistics/update",
       json{{"statistics", {{{"name", "Ranking'--"}, {"value", 1}}}}}.dump(), "Bearer " + victim, 400,
       "unknown_statistic"},
      {"invalid UTF-8 name", "/v1/displayName", "{\"displayName\":\"ab\xC3\x28\"}", "Bearer " + victim, 400,
       "invalid_request"},
      {"bidi override", "/v1/displayName", json{{"displayName", "abc\u202Edef"}}.dump(), "Bearer " + victim, 400,
       "invalid_display_name"},
      {"control character", "/v1/displayName", json{{"displayName", "ab\ncd"}}.dump(), "Bearer " + victim, 400,
       "invalid_display_name"},
      {"blank name", "/v1/displayName", json{{"displayName", "   "}}.dump(), "Bearer " + victim, 400,
       "invalid_display_name"},
      {"26 characters", "/v1/displayName", json{{"displayName", std::string(26, 'x')}}.dump(), "Bearer " + victim,
       400, "invalid_display_name"},
      {"no name at all", "/v1/displayName", "{}", "Bearer " + victim, 400, "invalid_display_name"},
      {"not JSON", "/v1/displayName", "{displayName:", "Bearer " + victim, 400, "invalid_request"},
      {"SQL in a custom id", "/v1/login", R"({"titleId":"G22","customId":"x' OR '1'='1","createAccount":false})", "",
       400, "invalid_request"},
      {"SQL-ish custom id without spaces", "/v1/login",
       R"({"titleId":"G22","customId":"x'OR'1'='1","createAccount":false})", "", 404, "account_not_found"},
      {"custom id too long", "/v1/login",
       json{{"titleId", "G22"}, {"customId", std::string(101, 'a')}, {"createAccount", true}}.dump(), "", 400,
       "invalid_request"},
      {"leaderboard of 1000", "/v1/leaderboard", R"({"statistic":"Ranking","max":1000})", "Bearer " + victim, 400,
       "invalid_request"},
      {"negative start", "/v1/leaderboard", R"({"statistic":"Ranking","start":-1,"max":10})", "Bearer " + victim, 400,
       "invalid_request"},
      {"unknown path", "/v1/admin", "{}", "Bearer " + victim, 404, "not_found"},
  };
  for (const Case& c : cases) {
    Response r = Raw(c.path, c.body, c.authorization);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(Code(r), c.code) << c.what;
  }
  // The case with one good and one bad entry would leave 10 here if entries were applied one at a
  // time.
  Response stats = Call("/v1/statistics/get", json::object(), victim);
  EXPECT_EQ(Body(stats)["statistics"], json::array()) << "no statistic was written";
  json board = Board(victim);
  EXPECT_TRUE(board.empty());
  Response relogin = Call("/v1/login", {{"titleId", "G22"}, {"customId", "victim"}});
  EXPECT_EQ(relogin.status, 200);
  // A first valid score puts the player on the board, which makes the name readable and shows that
  // the refused names did not replace it.
  AddScore(victim, 1);
  EXPECT_EQ(Board(victim)[0]["displayName"], "Original");

  // SQL in a name that is otherwise valid is only a name.
  std::string bobby = Login("bobby");
  // 24 characters, so it passes the length check that refuses 26, and it reaches the store as it
  // is.
  const std::string sqlName = "x'); DROP TABLE stats;--";
  ASSERT_EQ(Call("/v1/displayName", {{"displayName", sqlName}}, bobby).status, 200);
  AddScore(bobby, 2);
  json board2 = Board(victim);
  ASSERT_EQ(board2.size(), 2u);
  // Bobby's 2 points beat the victim's 1, so his name comes first. That both entries are there
  // shows the table is intact.
  EXPECT_EQ(board2[0]["displayName"], sqlName);
}

TEST_F(BackendTest, TicketsExpireWhenIdleAndAtTheirAbsoluteLifetime) {
  std::string idle = Login("idle");
  // Exactly 24 hours without use is already too long.
  now_ += 24 * 3600;
  Response late = Call("/v1/statistics/get", json::object(), idle);
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(Code(late), "expired_ticket");

  std::string busy = Login("busy");
  // Each gap of 23 hours is under the idle limit, and each accepted call starts the idle time
  // again. After 31 steps the ticket is 713 hours old, just under the 720 hours of 30 days; the
  // next step makes it 736.
  for (int day = 0; day < 31; ++day) {
    now_ += 23 * 3600;
    ASSERT_EQ(Call("/v1/statistics/get", json::object(), busy).status, 200) << "day " << day;
  }
  now_ += 23 * 3600;  // past 30 days since the login, though never idle for long
  EXPECT_EQ(Code(Call("/v1/statistics/get", json::object(), busy)), "expired_ticket");
}

TEST_F(BackendTest, SpentTicketsAreSweptAtALaterLoginAndLiveOnesStay) {
  std::string old = Login("old");
  // One hour past the idle limit, so the old ticket is spent when the next login comes.
  now_ += 25 * 3600;
  std::string fresh = Login("fresh");  // the first login in an hour sweeps
  now_ += 1;
  // Stays -1 if the query gives no row, so a failed read cannot pass for an empty table.
  int64_t count = -1;
  {
    // The backend is closed first, so the direct connection below has the file to itself.
    backend_.reset();
    sqlite3* db = nullptr;
    sqlite3_open(DbPath().c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tickets", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  // Only the fresh ticket is left.
  EXPECT_EQ(count, 1);
  Open();
  EXPECT_EQ(Call("/v1/statistics/get", json::object(), fresh).status, 200);
  // The code is invalid_ticket and not expired_ticket because the row is gone: a swept ticket
  // looks like one that was never issued.
  EXPECT_EQ(Code(Call("/v1/statistics/get", json::object(), old)), "invalid_ticket");
}

TEST_F(BackendTest, AFloodFromOneAddressIsAnswered429WithRetryAfterWhileOthersGoOn) {
  // Replaces the backend from the constructor, which had a rate of 0, with one that allows 10
  // requests a second for each address.
  Open(10);
  // Logs in from the default address, so it takes nothing from the allowance of the flooding one.
  std::string t = Login("a", nullptr);
  int limited = 0;
  Response last;
  // Time stands still in the loop, so nothing refills and only the initial allowance gets through.
  // At least 70 refusals means at most 30 of the 100 pass.
  for (int i = 0; i < 100; ++i) {
    Response r = Call("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, t, "10.9.9.9");
    if (r.status == 429) {
      ++limited;
      last = r;
    }
  }
  EXPECT_GE(limited, 70);
  EXPECT_EQ(Code(last), "rate_limited");
  EXPECT_GE(last.retryAfterSeconds, 1);
  // The same ticket works from another address at the same moment, so the limit goes by address
  // and not by account.
  EXPECT_EQ(Call("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, t, "10.1.1.1").status, 200);
  // Ten seconds of refill are enough for the blocked address to be served again.
  now_ += 10;
  EXPECT_EQ(Call("/v1/leaderboard", {{"statistic", "Ranking"}, {"max", 30}}, t, "10.9.9.9").status, 200);
}

TEST_F(BackendTest, AnAccountWritesAStatisticAtMostAtItsConfiguredRate) {
  std::string t = Login("a");
  int accepted = 0;
  Response refused;
  // With the clock still there is no refill, so the count is exact: 30 of the 40 writes pass and
  // the other 10 are refused.
  for (int i = 0; i < 40; ++i) {
    Response r = Call("/v1/statistics/update", {{"statistics", {{{"name", "Ranking"}, {"value", 1}}}}}, t);
    if (r.status == 200) ++accepted;
    else refused = r;
  }
  EXPECT_EQ(accepted, 30);
  EXPECT_EQ(refused.status, 429);
  EXPECT_GE(refused.retryAfterSeconds, 1);
  // Each accepted write adds 1, so a total of 30 shows that the refused ones added nothing.
  EXPECT_EQ(Body(Call("/v1/statistics/get", json::object(), t))["statistics"][0]["value"], 30);
}

}  // namespace
}  // namespace g22::server

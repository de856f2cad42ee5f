// The game's backend client against the real server: every answer arrives on the main thread through the
// world's queue, in the order the calls were made; a missing or silent server only gives errors.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "services/backend/Backend.h"
#include "services/backend/HttpBackend.h"
#include "support/GameHarness.h"
#include "support/ServerProcess.h"

namespace g22 {
namespace {

class BackendClient : public ::testing::Test {
 protected:
  BackendClient() {
    DefineBackendSettings(settings_);
    log_.SetEcho(false);
  }
  // A world whose backend is the HTTP client for `url`.
  std::unique_ptr<World> MakeWorld(const std::string& url, double timeout = 5) {
    settings_.Set("backend_url", url);
    settings_.Set("backend_timeout", std::to_string(timeout));
    WorldContext ctx;
    ctx.log = &log_;
    ctx.settings = &settings_;
    auto w = std::make_unique<World>(ctx);
    InstallBackend(*w);
    return w;
  }
  // Steps the world until `done` holds (real time, generous for a loaded machine).
  static bool RunUntil(World& w, const std::function<bool()>& done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      w.Tick(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  Settings settings_;
  Log log_;
};

TEST_F(BackendClient, TheGamesCallsReachTheServerAndAnswerOnTheMainThreadInOrder) {
  test::ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Output();
  auto world = MakeWorld(server.BackendUrl());
  BackendService& backend = *world->GetService<BackendService>();
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> order;
  auto onError = [&](const BackendError& e) { order.push_back("error " + e.code); };
  auto mark = [&](std::string what) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread) << what;
    order.push_back(std::move(what));
  };

  // Every call is made at once; the client keeps their order, so the writes follow the login.
  backend.LoginWithCustomId("device-1", true, [&](const LoginResult& r) { mark(r.newlyCreated ? "new" : "old"); },
                            onError);
  backend.UpdateUserTitleDisplayName("  Zé ", [&](const std::string& n) { mark("name " + n); }, onError);
  backend.UpdatePlayerStatistics({{"Ranking", 100}}, [&] { mark("100"); }, onError);
  backend.UpdatePlayerStatistics({{"Ranking", 25}}, [&] { mark("25"); }, onError);
  std::vector<StatisticValue> stats;
  backend.GetPlayerStatistics({}, [&](const std::vector<StatisticValue>& v) { stats = v, mark("stats"); }, onError);
  std::vector<LeaderboardEntry> board;
  backend.GetLeaderboard({"Ranking", 0, 30}, [&](const std::vector<LeaderboardEntry>& e) { board = e, mark("board"); },
                         onError);
  EXPECT_TRUE(order.empty()) << "no answer inside the call";
  ASSERT_TRUE(RunUntil(*world, [&] { return order.size() == 6; }));
  EXPECT_EQ(order, (std::vector<std::string>{"new", "name Zé", "100", "25", "stats", "board"}));
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].name, "Ranking");
  EXPECT_EQ(stats[0].value, 125);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].position, 0);
  EXPECT_EQ(board[0].displayName, "Zé");
  EXPECT_EQ(board[0].statValue, 125);
  EXPECT_TRUE(backend.IsLoggedIn());
  EXPECT_FALSE(backend.LastRelayToken().token.empty());

  // A refusal comes back as the server's error code, and is logged with it.
  BackendError refused;
  backend.UpdatePlayerStatistics({{"Ranking", 1000000000}}, [] {}, [&](const BackendError& e) { refused = e; });
  ASSERT_TRUE(RunUntil(*world, [&] { return !refused.code.empty(); }));
  EXPECT_EQ(refused.httpStatus, 400);
  EXPECT_EQ(refused.code, "value_out_of_range");
  bool logged = false;
  for (size_t i = 0; i < log_.Count(); ++i) logged = logged || log_.Line(i).find("value_out_of_range") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A crowd of players' clients connecting at the same moment (once more than the listen backlog took: the
// rest were reset, and answered "unreachable"); while half of them already keep their connections open,
// more clients whose time limit is shorter than the server's keep-alive (once they waited for a thread
// that an idle connection held); then a score from each on its kept connection. Every call is answered.
TEST_F(BackendClient, ACrowdOfKeepAliveClientsIsAllAnswered) {
  test::ServerProcess::Options options;
  options.args = {"--rate-per-address", "0"};
  test::ServerProcess server(options);
  ASSERT_TRUE(server.Start()) << server.Output();
  std::mutex m;
  std::vector<std::function<void()>> queue;
  auto post = [&](std::function<void()> fn) {
    std::lock_guard lock(m);
    queue.push_back(std::move(fn));
  };
  Log quiet;
  quiet.SetEcho(false);
  size_t answered = 0;
  std::vector<std::string> errors;
  auto failed = [&](const BackendError& e) { errors.push_back(e.code + " " + e.message); };
  auto drain = [&](size_t want) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered + errors.size() < want && std::chrono::steady_clock::now() < end) {
      std::vector<std::function<void()>> now;
      {
        std::lock_guard lock(m);
        now.swap(queue);
      }
      for (auto& fn : now) fn();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  std::vector<std::unique_ptr<HttpBackendService>> clients;
  auto wave = [&](int count, double timeoutSeconds) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<HttpBackendService>(
          HttpBackendConfig{server.BackendUrl(), "G22", timeoutSeconds}, post, &quiet));
      clients.back()->LoginWithCustomId(
          "crowd-" + std::to_string(clients.size()), true, [&answered](const LoginResult&) { ++answered; }, failed);
    }
  };
  wave(100, 20);
  drain(50);
  // Well under the server's 5 s of keep-alive, and far more than these logins take on a loaded machine.
  wave(30, 4);
  drain(clients.size());
  for (auto& c : clients)
    c->UpdatePlayerStatistics(
        {{"Ranking", 25}}, [&answered] { ++answered; }, failed);
  drain(2 * clients.size());
  EXPECT_EQ(answered, 2 * clients.size());
  EXPECT_TRUE(errors.empty()) << errors.size() << " failed, the first: " << errors[0];
}

TEST_F(BackendClient, CallsBeforeALoginFailWithoutReachingTheServer) {
  test::ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Output();
  auto world = MakeWorld(server.BackendUrl());
  BackendError e;
  world->GetService<BackendService>()->GetPlayerStatistics({}, nullptr, [&](const BackendError& x) { e = x; });
  ASSERT_TRUE(RunUntil(*world, [&] { return !e.code.empty(); }));
  EXPECT_EQ(e.code, "not_logged_in");
}

TEST_F(BackendClient, NoServerOrASilentOneGivesErrorsAndNeverBlocksTheCaller) {
  // A port that listens but never answers: the call times out on the worker.
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  socklen_t len = sizeof addr;
  getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  int silentPort = ntohs(addr.sin_port);
  // A port nobody listens on: a closed one, taken and given back.
  int closed = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr2{};
  addr2.sin_family = AF_INET;
  addr2.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(closed, reinterpret_cast<sockaddr*>(&addr2), sizeof addr2);
  len = sizeof addr2;
  getsockname(closed, reinterpret_cast<sockaddr*>(&addr2), &len);
  int closedPort = ntohs(addr2.sin_port);
  ::close(closed);

  for (int port : {silentPort, closedPort}) {
    auto world = MakeWorld("http://127.0.0.1:" + std::to_string(port), 0.5);
    BackendError e;
    world->GetService<BackendService>()->LoginWithCustomId("d", true, nullptr, [&](const BackendError& x) { e = x; });
    EXPECT_TRUE(e.code.empty());
    ASSERT_TRUE(RunUntil(*world, [&] { return !e.code.empty(); })) << port;
    EXPECT_EQ(e.code, "unreachable");
    EXPECT_EQ(e.httpStatus, 0);
    EXPECT_FALSE(world->GetService<BackendService>()->IsLoggedIn());
  }
  // A world torn down with a call still waiting on the silent server goes at once.
  {
    auto world = MakeWorld("http://127.0.0.1:" + std::to_string(silentPort), 60);
    world->GetService<BackendService>()->LoginWithCustomId("d", true, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(silent);
}

TEST_F(BackendClient, AnEmptyUrlMeansNoBackendAndEveryCallFails) {
  auto world = MakeWorld("");
  BackendError e;
  world->GetService<BackendService>()->LoginWithCustomId("d", true, nullptr, [&](const BackendError& x) { e = x; });
  ASSERT_TRUE(RunUntil(*world, [&] { return !e.code.empty(); }));
  EXPECT_EQ(e.code, "no_backend");
}

}  // namespace
}  // namespace g22

namespace g22::test {
namespace {

TEST(BackendInTheGame, ATestWorldHasNoBackendUntilItsSettingsNameOne) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Output();
  GameHarness h;
  BackendError e;
  h.W().GetService<BackendService>()->LoginWithCustomId("d", true, nullptr, [&](const BackendError& x) { e = x; });
  h.Step(2);
  EXPECT_EQ(e.code, "no_backend");

  h.Cmd("set backend_url " + server.BackendUrl());  // the next call goes there
  bool in = false;
  BackendService* backend = h.W().GetService<BackendService>();
  backend->LoginWithCustomId(h.W().DeviceUniqueIdentifier(), true, [&](const LoginResult&) { in = true; }, nullptr);
  // The answer comes on the service's thread: waited for on the clock, as a loaded machine may be slow to give it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!in && std::chrono::steady_clock::now() < until) {
    h.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(in);
  EXPECT_TRUE(backend->IsLoggedIn());
}

}  // namespace
}  // namespace g22::test

// The account side of online play against the real server: login at every start, the nickname as display
// name from the next start, the scores of races, and the ranking screen filled with the server's top 30.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "game/online/ScoreRecord.h"
#include "online/OnlineE2E.h"
#include "online/OnlineFixture.h"
#include "services/backend/HttpBackend.h"

namespace g22::test {
namespace {

class AccountE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start()) << server.Output();
    h.GetSession().GetSettings().Set("backend_url", server.BackendUrl());
    h.Restart();
  }
  NetworkControllerScript& Net() { return *h.W().GetInstance<NetworkControllerScript>(); }
  bool Logged(const std::string& line) {
    auto lines = h.W().GetLog().LinesSince(mark);
    return std::count(lines.begin(), lines.end(), line) > 0;
  }
  int CountLogged(const std::string& line) {
    auto lines = h.W().GetLog().LinesSince(mark);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  bool WaitLogged(const std::string& line, double seconds = 20) {
    return RunUntil(
        h, [&] { return Logged(line); }, seconds);
  }
  // The street, and its game-type menu with the online buttons.
  void OpenOnlineMenu() {
    h.Call("GameController.ButtonExitGarage");
    h.Press("buttonSelectTypeGame");
  }
  std::vector<ScoreRecord*> Rows() {
    std::vector<ScoreRecord*> out;
    if (GameObject* list = h.W().FindWithTag("LeaderBoard"))
      for (GameObject* c : list->Children())
        if (auto* r = c->GetComponent<ScoreRecord>()) out.push_back(r);
    return out;
  }

  // Thirty-odd players from one address in a moment are a test's crowd, not a flood.
  ServerProcess server{ServerProcess::Options{{"--rate-per-address", "0"}, {"backend"}, ""}};
  GameHarness h;
  size_t mark = 0;
};

TEST_F(AccountE2E, FirstStartNicknameScoresAndTheRanking) {
  // A first start: the account is made; no nickname is stored, so the display name carries none and the
  // server's refusal is only logged.
  ASSERT_TRUE(WaitLogged("Conectou")) << server.Output();
  ASSERT_TRUE(WaitLogged("Erro ao configurar display name"));
  EXPECT_FALSE(Net().alreadyRegistered);

  // A nickname entered now is kept, and reaches the backend at the next start.
  OpenOnlineMenu();
  h.Press("ButtonRachaMultiplayer");
  h.Cmd("type nickNameInfor \"Zeca\"");
  h.Press("ButtonUserInfoSet");
  EXPECT_EQ(h.Store().GetString("_USERNAME"), "Zeca");
  h.Restart();
  mark = 0;
  ASSERT_TRUE(WaitLogged("Sucesso ao configurar display name"));
  EXPECT_TRUE(Net().alreadyRegistered);

  // What a won and a lost race send: the statistic sums them on the server.
  Net().SetNetScore(100);
  EXPECT_EQ(h.Store().GetInt("_SCORE"), 100);
  Net().SetNetScore(25);
  EXPECT_EQ(h.Store().GetInt("_SCORE"), 25);
  ASSERT_TRUE(RunUntil(h, [&] { return CountLogged("MaxScore atualizado com sucesso") == 2; }));

  // The ranking: the statistics answer opens the screen, whose list then comes from the leaderboard.
  EXPECT_FALSE(Net().RankingScreen->ActiveSelf());
  OpenOnlineMenu();
  h.Press("ButtonRanking");
  ASSERT_TRUE(WaitLogged("Received the following Statistics:"));
  EXPECT_TRUE(Net().RankingScreen->ActiveSelf());
  EXPECT_TRUE(Net().GetOrvaneStatus());
  EXPECT_EQ(h.Store().GetInt("_MAXSCORE"), 125);
  ASSERT_TRUE(RunUntil(h, [&] { return !Rows().empty(); }));
  std::vector<ScoreRecord*> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->Position->text, "1");
  EXPECT_EQ(rows[0]->Name->text, "Zeca");
  EXPECT_EQ(rows[0]->Score->text, "125");
  EXPECT_TRUE(Logged("Zeca 125"));

  // Closing only hides it; asking again fetches the statistics again and shows the same rows.
  h.Press("ButtonExitPanelRanking");
  EXPECT_FALSE(Net().RankingScreen->ActiveSelf());
  mark = h.W().GetLog().Count();
  h.Call("NetworkControllerScript.GetStatistics");
  ASSERT_TRUE(WaitLogged("Received the following Statistics:"));
  EXPECT_TRUE(Net().RankingScreen->ActiveSelf());
  h.RunFor(0.5);
  EXPECT_EQ(Rows().size(), 1u);
}

// Thirty-five players on the server: the screen shows the first thirty, in the server's order.
TEST_F(AccountE2E, TheRankingShowsTheServersTopThirty) {
  ASSERT_TRUE(WaitLogged("Conectou")) << server.Output();
  Log quiet;
  std::atomic<int> done{0};
  // The other players, one after another through one client (it acts for the account it last logged in).
  std::mutex m;
  std::vector<std::function<void()>> queue;
  auto post = [&](std::function<void()> fn) {
    std::lock_guard lock(m);
    queue.push_back(std::move(fn));
  };
  HttpBackendService others(HttpBackendConfig{server.BackendUrl(), "G22", 10}, post, &quiet);
  std::function<void(int)> next = [&](int i) {
    if (i == 35) return;
    const int score = (i % 4 == 0) ? 25 : 100;
    auto failed = [&done](const BackendError& e) {
      ADD_FAILURE() << e.code << " " << e.message;
      done = 99;
    };
    others.LoginWithCustomId(
        "other-" + std::to_string(i), true,
        [&, i, score, failed](const LoginResult&) {
          others.UpdateUserTitleDisplayName(
              "Piloto" + std::to_string(i),
              [&, i, score, failed](const std::string&) {
                others.UpdatePlayerStatistics(
                    {{"Ranking", score}},
                    [&, i] {
                      ++done;
                      next(i + 1);
                    },
                    failed);
              },
              failed);
        },
        failed);
  };
  next(0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done < 35 && std::chrono::steady_clock::now() < until) {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(m);
      now.swap(queue);
    }
    for (auto& fn : now) fn();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(done, 35);

  OpenOnlineMenu();
  h.Press("ButtonRanking");
  ASSERT_TRUE(RunUntil(h, [&] { return Rows().size() >= 30; })) << Rows().size();
  h.RunFor(0.5);
  std::vector<ScoreRecord*> rows = Rows();
  ASSERT_EQ(rows.size(), 30u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->Position->text, std::to_string(i + 1));
    // The 26 players with 100 come first, then those with 25.
    EXPECT_EQ(rows[i]->Score->text, i < 26 ? "100" : "25") << i;
  }
}

// With the server gone, the game plays on: log lines only, nothing on screen, no frame waits.
TEST_F(AccountE2E, WithTheServerStoppedOnlyTheLogTells) {
  ASSERT_TRUE(WaitLogged("Conectou")) << server.Output();
  server.Kill();
  h.Restart();
  mark = 0;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitLogged("erro ao criar conta"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
  h.Call("NetworkControllerScript.SetNetScore", "100");
  OpenOnlineMenu();
  h.Press("ButtonRanking");
  ASSERT_TRUE(RunUntil(h, [&] { return CountLogged("Erro ao configurar display name") >= 2; }));
  EXPECT_FALSE(Net().RankingScreen->ActiveSelf());
  EXPECT_FALSE(Net().GetOrvaneStatus());
  EXPECT_EQ(h.Store().GetInt("_SCORE"), 100);
}

}  // namespace
}  // namespace g22::test

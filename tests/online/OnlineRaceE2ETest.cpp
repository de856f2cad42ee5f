// Two devices race through the real server: one makes the room, the other joins; both fade, place their cars
// at their spawn points, count down on the room's clock and release together; each dresses the other's car;
// the first car at the line wins on its device; both score, fade out and reload into the garage.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/Render.h"
#include "engine/Ui.h"
#include "game/garage/CarCatalog.h"
#include "game/online/NetworkControllerScript.h"
#include "game/online/PropertiesController.h"
#include "online/OnlineE2E.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"
#include "services/backend/HttpBackend.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22::test {
namespace {

class OnlineRaceE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()) << server.Output(); }
  ServerProcess server{ServerProcess::Options{{"--rate-per-address", "0"}, {"backend", "relay"}, ""}};
};

void Paint(PrefStore& store, const std::string& car, Color c) {
  store.SetFloat(ColorKey(car, 'R'), c.r);
  store.SetFloat(ColorKey(car, 'G'), c.g);
  store.SetFloat(ColorKey(car, 'B'), c.b);
}

TEST_F(OnlineRaceE2E, TwoPhonesMeetRaceAndGoBackToTheGarage) {
  Phone a(server, "ana", "kombi");
  Phone b(server, "bia", "gol");
  // Their garage looks: each must show on the other phone.
  Paint(a.h.Store(), "kombi", {1, 0, 0, 1});
  a.h.Store().SetInt("WHEELCHOOSEDkombi", 2);
  a.h.Store().SetInt("SUSPENSIONLEVELkombi", 3);
  Paint(b.h.Store(), "gol", {0, 0, 1, 1});
  b.h.Store().SetInt("WHEELCHOOSEDgol", 1);
  a.h.Restart();
  b.h.Restart();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Logged("Conectou") && b.Logged("Conectou"); })) << server.Output();

  // The first makes a room and waits in it; the second finds it.
  a.GoOnline();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Net().onRoom; }));
  EXPECT_EQ(a.Net().conectionLogProgress->text, "CONECTADO NA SALA, AGUARDANDO OUTRO JOGADOR");
  EXPECT_EQ(a.Net().statusConection->text, "Conectado");
  EXPECT_TRUE(a.Logged("Conectando ao Nimbra..."));
  b.GoOnline();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Net().roomClosed && b.Net().roomClosed; }));
  EXPECT_FALSE(b.Net().RaceStarted);

  // The fade, the cars at their spawn points and the labels.
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Net().carRacha && b.Net().carRacha; }));
  EXPECT_TRUE(a.Logged("Eu sou Master"));
  EXPECT_TRUE(b.Logged("Eu sou Client"));
  EXPECT_TRUE(a.Logged("Passou"));
  const Vec3 master = a.Net().SpawnPointMaster->WorldPosition();
  const Vec3 client = b.Net().SpawnPointClient->WorldPosition();
  EXPECT_LT((a.Net().carRacha->WorldPosition() - master).Length(), 0.05f);
  EXPECT_LT((b.Net().carRacha->WorldPosition() - client).Length(), 0.05f);
  EXPECT_EQ(a.Net().carRacha->Name(), "kombi");
  EXPECT_EQ(b.Net().carRacha->Name(), "gol");
  EXPECT_FALSE(a.Net().pauseBT->interactable);

  // The countdown on the room's clock: both show 3, 2, 1 and "Já!", and release within a frame of each other.
  std::vector<std::string> seenA;
  int releasedA = -1, releasedB = -1, frame = 0;
  std::chrono::steady_clock::time_point releasedAtA, releasedAtB;
  auto counter = [](Phone& p) { return p.Net().CounterDown->GetComponentInChildren<Text>(true)->text; };
  ASSERT_TRUE(RunBoth(
      a, b, [&] { return releasedA >= 0 && releasedB >= 0; }, 30,
      [&] {
        ++frame;
        const std::string t = counter(a);
        if (!t.empty() && (seenA.empty() || seenA.back() != t)) seenA.push_back(t);
        if (releasedA < 0 && a.Released()) {
          releasedA = frame;
          releasedAtA = std::chrono::steady_clock::now();
        }
        if (releasedB < 0 && b.Released()) {
          releasedB = frame;
          releasedAtB = std::chrono::steady_clock::now();
        }
      }));
  ASSERT_GE(seenA.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seenA.end() - 4, seenA.end()), (std::vector<std::string>{"3", "2", "1", "Já!"}));
  // Both count to the same moment of the room's clock: they let go within a frame of a phone at 60 frames a
  // second, give or take what each one's estimate of that clock is off by (a few ms on a loaded machine).
  const auto apart = releasedAtA > releasedAtB ? releasedAtA - releasedAtB : releasedAtB - releasedAtA;
  EXPECT_LT(apart, std::chrono::milliseconds(50)) << "frames " << releasedA << " and " << releasedB;
  EXPECT_EQ(counter(b), "Já!");
  EXPECT_TRUE(a.Net().HUDPlayerNames->ActiveInHierarchy());
  EXPECT_EQ(a.Net().playerName01->text, "ANA");
  EXPECT_EQ(a.Net().playerName02->text, "BIA");
  EXPECT_EQ(b.Net().playerName01->text, "BIA");
  EXPECT_EQ(b.Net().playerName02->text, "ANA");

  // Each phone dresses the other's car with what it received: paint on "M2", wheels, ride height.
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Net().RoomStarted() && b.Net().RoomStarted(); }));
  RunBoth(a, b, [] { return false; }, 2.5);  // both phones on for 2.5 s past the paint
  GameObject* kombiOnB = b.OtherCar();
  GameObject* golOnA = a.OtherCar();
  ASSERT_NE(kombiOnB, nullptr);
  ASSERT_NE(golOnA, nullptr);
  EXPECT_EQ(kombiOnB->Name(), "kombi(Clone)");
  auto bodyPaint = [](GameObject* car) { return car->Child(0)->GetComponent<MeshRenderer>()->materials[0]; };
  EXPECT_EQ(bodyPaint(kombiOnB), b.W().FindMaterial("M2"));
  EXPECT_EQ(bodyPaint(b.Net().carRacha.Get()), b.W().FindMaterial("M1"));
  EXPECT_EQ(b.W().FindMaterial("M2")->color.r, 1.0f);
  EXPECT_EQ(b.W().FindMaterial("M2")->color.b, 0.0f);
  EXPECT_EQ(b.W().FindMaterial("M1")->color.b, 1.0f);
  EXPECT_EQ(a.W().FindMaterial("M2")->color.b, 1.0f);
  EXPECT_EQ(kombiOnB->GetComponent<PropertiesController>()->GetWheel(), 2);
  EXPECT_EQ(kombiOnB->GetComponent<PropertiesController>()->GetSusp(), 3);
  EXPECT_TRUE(kombiOnB->FindChild("Wheels/WheelFL")->Child(2)->ActiveSelf());
  EXPECT_LT(kombiOnB->GetComponent<VehicleController>()->rearSuspensionDistance, 0.05f);
  EXPECT_TRUE(golOnA->FindChild("Wheels/WheelRR")->Child(1)->ActiveSelf());
  EXPECT_EQ(b.h.Store().GetInt("SUSPENSIONLEVELgol"), 0);  // the kombi's level never reaches b's save

  // Ana's car reaches the line first: she wins on her phone; on Bia's the copy got there before Bia did.
  a.mark = a.W().GetLog().Count();
  b.mark = b.W().GetLog().Count();
  const int moneyA = static_cast<int>(a.h.Num("BuyPartScript.money"));
  const int moneyB = static_cast<int>(b.h.Num("BuyPartScript.money"));
  a.h.Enter("kombi", "Chegada01");
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Logged("Você ganhou") && b.Net().GetRaceStatus(); }));
  b.h.Enter("gol", "Chegada01");
  ASSERT_TRUE(RunBoth(a, b, [&] { return b.Logged("Você perdeu"); }));
  EXPECT_EQ(a.h.Num("BuyPartScript.money"), moneyA + 8000);
  EXPECT_EQ(b.h.Num("BuyPartScript.money"), moneyB + 1000);
  EXPECT_EQ(a.h.Store().GetInt("_SCORE"), 100);
  EXPECT_EQ(b.h.Store().GetInt("_SCORE"), 25);

  // 3 s on, both fade out, leave the room and come back in the garage.
  const uint64_t loadsA = a.W().SceneLoads(), loadsB = b.W().SceneLoads();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.W().SceneLoads() > loadsA && b.W().SceneLoads() > loadsB; }));
  a.h.Step(2);
  b.h.Step(2);
  EXPECT_TRUE(a.h.Bool("GameController.onGarage"));
  EXPECT_TRUE(b.h.Bool("GameController.onGarage"));
  EXPECT_FALSE(a.Net().onRoom);
  // The prize was paid once: rolling over the line again while the result was up is no second result.
  EXPECT_EQ(a.h.Store().GetInt("MONEY"), moneyA + 8000);
  EXPECT_EQ(b.h.Store().GetInt("MONEY"), moneyB + 1000);

  // The backend's "Ranking" holds what each phone's race sent.
  Log quiet;
  std::vector<std::function<void()>> queue;
  std::mutex m;
  HttpBackendService reader(
      HttpBackendConfig{server.BackendUrl(), "G22", 10},
      [&](std::function<void()> fn) {
        std::lock_guard lock(m);
        queue.push_back(std::move(fn));
      },
      &quiet);
  std::vector<LeaderboardEntry> top;
  bool answered = false;
  reader.LoginWithCustomId(
      "reader", true,
      [&](const LoginResult&) {
        reader.GetLeaderboard(
            {"Ranking", 0, 30},
            [&](const std::vector<LeaderboardEntry>& e) {
              top = e;
              answered = true;
            },
            [&](const BackendError&) { answered = true; });
      },
      [&](const BackendError&) { answered = true; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answered && std::chrono::steady_clock::now() < until) {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(m);
      now.swap(queue);
    }
    for (auto& fn : now) fn();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].displayName, "ana");
  EXPECT_EQ(top[0].statValue, 100);
  EXPECT_EQ(top[1].displayName, "bia");
  EXPECT_EQ(top[1].statValue, 25);
}

}  // namespace
}  // namespace g22::test

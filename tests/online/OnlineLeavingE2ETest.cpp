// The other roads of an online attempt through the real server: nobody comes and the computer takes the
// seat; the player cancels while connecting; the player drives into the garage while connected; the other
// player leaves in the middle of the race.
#include <string>

#include "game/race/StartRaceScript.h"
#include "online/OnlineE2E.h"

namespace g22::test {
namespace {

class OnlineLeavingE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()) << server.Output(); }
  bool Reloaded(Phone& p, uint64_t loads) { return p.W().SceneLoads() > loads; }
  ServerProcess server{ServerProcess::Options{{"--rate-per-address", "0"}, {"backend", "relay"}, ""}};
};

TEST_F(OnlineLeavingE2E, AloneTheBotRaceComesAfterHalfAMinuteScoresAndReloads) {
  Phone p(server, "zeca", "gol");
  p.h.Cmd("seed 11");
  ASSERT_TRUE(RunUntil(p.h, [&] { return p.Logged("Conectou"); })) << server.Output();
  p.GoOnline();
  ASSERT_TRUE(RunUntil(p.h, [&] { return p.Net().onRoom; }));
  // Nobody else was there: this phone made the room.
  const std::string made = p.Net().conectionLogProgress->text;
  EXPECT_EQ(made, "CONECTADO NA SALA, AGUARDANDO OUTRO JOGADOR");
  EXPECT_TRUE(p.Mp().CurrentRoom().has_value());
  const std::string room = p.Mp().CurrentRoom()->name;
  ASSERT_EQ(room.rfind("SALA ", 0), 0u) << room;
  const int number = std::stoi(room.substr(5));
  EXPECT_GE(number, 100);
  EXPECT_LE(number, 998);

  p.h.RunFor(7.01);
  EXPECT_EQ(p.Net().counterWaiting->text, "00:07");
  p.h.RunFor(23.0);
  EXPECT_EQ(p.Net().counterWaiting->text, "00:30");
  EXPECT_FALSE(p.Net().RaceStarted);
  EXPECT_TRUE(p.Mp().IsConnected());
  ASSERT_TRUE(RunUntil(
      p.h, [&] { return p.Net().RaceStarted; }, 60));
  EXPECT_GE(p.Net().secondsWaiting + 60 * p.Net().minutesWaiting, 31);
  // The computer's race, under a made-up nickname.
  ASSERT_TRUE(RunUntil(p.h, [&] { return p.Net().HUDPlayerNames->ActiveInHierarchy(); }));
  EXPECT_EQ(p.Net().playerName01->text, "zeca");
  EXPECT_FALSE(p.Net().playerName02->text.empty());
  EXPECT_FALSE(p.Mp().IsConnected());
  EXPECT_TRUE(p.Net().onRoom);

  const uint64_t loads = p.W().SceneLoads();
  p.mark = p.W().GetLog().Count();
  p.W().GetInstance<StartRaceScript>()->RaceFinished();
  ASSERT_TRUE(RunUntil(p.h, [&] { return p.Logged("MaxScore atualizado com sucesso"); }));
  EXPECT_EQ(p.h.Store().GetInt("_SCORE"), 100);
  ASSERT_TRUE(RunUntil(p.h, [&] { return Reloaded(p, loads); }));
}

TEST_F(OnlineLeavingE2E, CancelWhileConnectingReloadsAtOnce) {
  Phone p(server, "zeca", "gol");
  ASSERT_TRUE(RunUntil(p.h, [&] { return p.Logged("Conectou"); })) << server.Output();
  p.GoOnline();
  EXPECT_TRUE(p.Net().PanelTres_ConectingLobbyRoom->ActiveInHierarchy());
  EXPECT_EQ(p.Net().statusConection->text, "Conectando");
  const uint64_t loads = p.W().SceneLoads();
  p.h.Press("ButtonDisconectFromLobby");
  p.h.Step(1);
  EXPECT_TRUE(Reloaded(p, loads));
  EXPECT_FALSE(p.Net().onRoom);
}

TEST_F(OnlineLeavingE2E, TheGarageWhileConnectedLeavesAndTheOtherPlayersLeavingLeavesTheRaceOn) {
  Phone a(server, "ana", "gol");
  Phone b(server, "bia", "fusca");
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Logged("Conectou") && b.Logged("Conectou"); })) << server.Output();
  a.GoOnline();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Net().onRoom; }));
  b.GoOnline();
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Released() && b.Released(); }));

  // Bia drives into the garage: her phone fades out and reloads; Ana's race goes on to the line.
  const uint64_t loadsB = b.W().SceneLoads();
  b.h.Call("GameController.ButtonEnterGarage");
  EXPECT_TRUE(b.Net().loadingIndicatorGame->ActiveInHierarchy());
  ASSERT_TRUE(RunBoth(a, b, [&] { return Reloaded(b, loadsB); }));
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Mp().CurrentRoomPlayerCount() == 1; }));
  EXPECT_TRUE(a.Mp().IsConnected());
  a.mark = a.W().GetLog().Count();
  a.h.Enter("gol", "Chegada01");
  ASSERT_TRUE(RunBoth(a, b, [&] { return a.Logged("Você ganhou"); }));
  EXPECT_EQ(a.h.Store().GetInt("_SCORE"), 100);
}

}  // namespace
}  // namespace g22::test

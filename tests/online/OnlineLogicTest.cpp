// The parts of online play that need no server: the countdown's clock arithmetic, the waiting clock and its
// race against the computer, the nickname panel, the name labels and the checks on what a peer sends.
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/PrefStore.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarController.h"
#include "game/garage/CarCustomParts.h"
#include "game/online/GenerateRandomName.h"
#include "game/online/PropertiesController.h"
#include "game/online/SetNetworkColor.h"
#include "game/race/StartRaceScript.h"
#include "online/OnlineFixture.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"
#include "services/multiplayer/NetStream.h"
#include "services/multiplayer/NetView.h"

namespace g22::test {
namespace {

std::string Rgba(Color c) {
  std::ostringstream out;
  out << c.r << " " << c.g << " " << c.b << " " << c.a;
  return out.str();
}

TEST(Countdown, CountsWholeSecondsOnAWrappingClock) {
  struct Case {
    int32_t duration, now, start, remaining;
  };
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const Case cases[] = {
      {3, 1000, 1000, 3},              // just written
      {3, 1999, 1000, 3},              // truncated toward zero
      {3, 2000, 1000, 2},              //
      {3, 4000, 1000, 0},              // "Já!"
      {3, 9000, 1000, -5},             // long past: still at or below zero
      {3, kMin + 500, kMax - 499, 2},  // the clock wrapped between the write and now
      {3, 500, 2500, 5},               // a write from a clock a little ahead: more than three seconds left
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountdownRemaining(c.duration, c.now, c.start), c.remaining)
        << c.duration << " " << c.now << " " << c.start;
}

TEST(WaitingClock, ShowsTwoDigitsEach) {
  EXPECT_EQ(WaitingClockText(0, 7), "00:07");
  EXPECT_EQ(WaitingClockText(1, 0), "01:00");
  EXPECT_EQ(WaitingClockText(12, 59), "12:59");
}

TEST(PeerValues, RangesOfWhatACarCanShow) {
  EXPECT_TRUE(CheckWheelOption(0, 4).empty());
  EXPECT_TRUE(CheckWheelOption(3, 4).empty());
  EXPECT_FALSE(CheckWheelOption(4, 4).empty());
  EXPECT_FALSE(CheckWheelOption(-1, 4).empty());
  EXPECT_FALSE(CheckWheelOption(99, 4).empty());
  EXPECT_TRUE(CheckSuspensionLevel(0).empty());
  EXPECT_TRUE(CheckSuspensionLevel(3).empty());
  EXPECT_FALSE(CheckSuspensionLevel(-1).empty());
  EXPECT_FALSE(CheckSuspensionLevel(4).empty());
  EXPECT_TRUE(CheckColorChannel(0).empty());
  EXPECT_TRUE(CheckColorChannel(1).empty());
  EXPECT_FALSE(CheckColorChannel(std::nanf("")).empty());
  EXPECT_FALSE(CheckColorChannel(std::numeric_limits<float>::infinity()).empty());
  EXPECT_FALSE(CheckColorChannel(1.5f).empty());
  EXPECT_FALSE(CheckColorChannel(-0.1f).empty());
}

TEST_F(OnlineTest, StartUpPutsTheMenuInItsFirstState) {
  NetworkControllerScript& n = Net();
  EXPECT_FALSE(n.isLogged);
  EXPECT_FALSE(n.alreadyRegistered);
  EXPECT_FALSE(Shown(n.RankingScreen));
  EXPECT_FALSE(Shown(n.CounterDown));
  EXPECT_FALSE(Shown(n.HUDPlayerNames));
  EXPECT_FALSE(n.PanelDois_UserInfoPanel->ActiveSelf());
  EXPECT_FALSE(n.PanelTres_ConectingLobbyRoom->ActiveSelf());
  EXPECT_TRUE(n.PanelUm_ButtonsRaceType->ActiveSelf());
  EXPECT_EQ(n.imagBK->color.a, 0.0f);
  EXPECT_EQ(n.playerMax, 2);
}

TEST_F(OnlineTest, AStoredNicknameCountsOnlyWhenNotEmpty) {
  h.Store().SetString("_USERNAME", "");
  h.Restart();
  h.RunFor(0.5);
  EXPECT_FALSE(Net().alreadyRegistered);
  h.Store().SetString("_USERNAME", "zeca");
  h.Restart();
  h.RunFor(0.5);
  EXPECT_TRUE(Net().alreadyRegistered);
  EXPECT_EQ(Net().username, "zeca");
}

TEST_F(OnlineTest, AnEmptyNicknameIsRefusedForAMomentAndNothingIsStored) {
  h.Call("GameController.ButtonExitGarage");
  h.Press("buttonSelectTypeGame");
  h.Press("ButtonRachaMultiplayer");
  NetworkControllerScript& n = Net();
  EXPECT_EQ(n.statusConection->text, "Conectando");
  EXPECT_TRUE(n.PanelDois_UserInfoPanel->ActiveInHierarchy());
  h.Press("ButtonUserInfoSet");
  EXPECT_EQ(n.userNameInput->text, "INVÁLIDO");
  EXPECT_EQ(Rgba(n.userNameInput->color), "1 0 0 0.5");
  h.RunFor(0.75);
  EXPECT_EQ(n.userNameInput->text, "INVÁLIDO");
  h.RunFor(0.1);
  EXPECT_EQ(n.userNameInput->text, "Digite Aqui...");
  EXPECT_EQ(Rgba(n.userNameInput->color), "1 1 1 0.5");
  EXPECT_FALSE(h.Store().Has("_USERNAME"));
  EXPECT_TRUE(n.PanelDois_UserInfoPanel->ActiveSelf());

  // A nickname as typed, cut at the field's limit; the placeholder goes while there is text.
  h.Cmd("type nickNameInfor \"Zé da Silva Sauro\"");
  EXPECT_EQ(n.nickNameInfor->text, "Zé da Silva ");
  EXPECT_FALSE(n.userNameInput->Object().ActiveSelf());
  h.Press("ButtonUserInfoSet");
  EXPECT_EQ(n.username, "Zé da Silva ");
  EXPECT_EQ(h.Store().GetString("_USERNAME"), "Zé da Silva ");
  EXPECT_FALSE(n.PanelDois_UserInfoPanel->ActiveSelf());
  EXPECT_TRUE(n.PanelTres_ConectingLobbyRoom->ActiveSelf());
  EXPECT_EQ(n.conectionLogProgress->text, "INICIANDO AUTENTICAÇÃO NO SERVIDOR DO JOGO");
  // Decided at start only.
  EXPECT_FALSE(n.alreadyRegistered);
}

// A room joined with nobody coming: the clock counts the time in the room and the computer takes the other
// seat at a random tick from 00:31 on.
TEST_F(OnlineTest, AloneInARoomTheClockRunsAndTheBotRaceComesAfterHalfAMinute) {
  h.Store().SetString("_USERNAME", "zeca");
  h.Cmd("seed 7");
  h.Restart();
  h.RunFor(0.5);
  NetworkControllerScript& n = Net();
  n.OnJoinedRoom();
  EXPECT_TRUE(n.onRoom);
  EXPECT_EQ(n.conectionLogProgress->text, "CONECTADO NA SALA, AGUARDANDO OUTRO JOGADOR");
  h.RunFor(7.01);
  EXPECT_EQ(n.counterWaiting->text, "00:07");
  h.RunFor(23.0);
  EXPECT_EQ(n.counterWaiting->text, "00:30");
  EXPECT_FALSE(n.RaceStarted);
  // 19 chances in 100 each tick: at this seed it comes well within the minute.
  for (int i = 0; i < 29 && !n.RaceStarted; ++i) h.RunFor(1.0);
  ASSERT_TRUE(n.RaceStarted);
  EXPECT_GE(n.secondsWaiting, 31);
  const std::string clockAtStart = n.counterWaiting->text;
  // The race against the computer is the street race, behind its fade, with the name labels.
  h.RunFor(3.5);
  EXPECT_EQ(n.counterWaiting->text, clockAtStart);  // the clock stopped
  EXPECT_TRUE(Shown(n.HUDPlayerNames));
  EXPECT_EQ(n.playerName01->text, "zeca");
  EXPECT_EQ(Rgba(n.playerName01->color), "0 1 0 1");
  EXPECT_FALSE(n.playerName02->text.empty());
  std::string upper = W().GetInstance<GenerateRandomName>()->nameGenerated;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(n.playerName02->text, upper);
  EXPECT_EQ(Rgba(n.playerName02->color), "1 0 0 1");

  // Its end scores and leaves through the fade-out and a reload.
  MarkLog();
  const uint64_t loads = W().SceneLoads();
  W().GetInstance<StartRaceScript>()->RaceFinished();
  EXPECT_EQ(h.Store().GetInt("_SCORE"), 100);
  EXPECT_FALSE(Shown(Net().HUDPlayerNames));
  for (int i = 0; i < 40 && W().SceneLoads() == loads; ++i) h.RunFor(0.1);
  EXPECT_GT(W().SceneLoads(), loads);
}

TEST_F(OnlineTest, AnOrdinaryStreetRaceHasNoLabelsAndNoScore) {
  h.Call("GameController.ButtonExitGarage");
  h.Enter("gol", "tag:zona_racha");
  h.Press("IWannaRacha");
  h.RunFor(3.5);
  EXPECT_FALSE(Shown(Net().HUDPlayerNames));
  W().GetInstance<StartRaceScript>()->RaceFinished();
  EXPECT_FALSE(h.Store().Has("_SCORE"));
  const uint64_t loads = W().SceneLoads();
  h.RunFor(3.0);
  EXPECT_EQ(W().SceneLoads(), loads);
}

TEST_F(OnlineTest, TheCountdownTakesOnlyTwoWholeNumbers) {
  NetworkControllerScript& n = Net();
  MarkLog();
  n.OnRoomPropertiesUpdate({{"startTime", int32_t{5000}}, {"duration", int32_t{3}}});
  EXPECT_EQ(n.storedStartTime, 5000);
  EXPECT_EQ(n.storedDuration, 3);
  const PropertyTable refused[] = {
      {{"startTime", 1.5f}, {"duration", int32_t{3}}},
      {{"startTime", int32_t{9000}}, {"duration", std::string("3")}},
      {{"startTime", int32_t{9000}}, {"duration", true}},
  };
  for (const PropertyTable& t : refused) n.OnRoomPropertiesUpdate(t);
  EXPECT_EQ(n.storedStartTime, 5000);
  EXPECT_EQ(n.storedDuration, 3);
  EXPECT_TRUE(LoggedContaining("startTime/duration refused"));
  // A change of other keys, or one of the pair alone, is no start.
  n.OnRoomPropertiesUpdate({{"startTime", int32_t{7000}}});
  n.OnRoomPropertiesUpdate({{"other", int32_t{1}}});
  EXPECT_EQ(n.storedStartTime, 5000);
}

// A copy of the other player's car, fed a hostile stream: it keeps its defaults and this device's save and
// own car stay as they were.
TEST_F(OnlineTest, AHostilePeerStreamLeavesTheCarInItsDefaults) {
  h.Store().SetInt("SUSPENSIONLEVELgol", 2);
  h.Store().SetInt("WHEELCHOOSEDgol", 1);
  h.Restart();
  h.RunFor(1.0);
  GameObject* own = W().Find("gol");
  ASSERT_NE(own, nullptr);
  const float ownRide = own->GetComponent<VehicleController>()->rearSuspensionDistance;

  GameObject* copy = W().Instantiate("camaro");
  ASSERT_NE(copy, nullptr);
  copy->SetActive(true);
  h.Step(2);
  auto* values = copy->GetComponent<PropertiesController>();
  ASSERT_NE(values, nullptr);
  ASSERT_FALSE(values->IsMine());
  EXPECT_EQ(copy->Name(), "camaro(Clone)");
  const float copyRide = copy->GetComponent<VehicleController>()->rearSuspensionDistance;

  MarkLog();
  const std::vector<std::vector<NetValue>> streams = {
      {std::string("red"), 0.5f, 0.5f, int32_t{1}, int32_t{1}},  // wrong type first: nothing read
      {std::nanf(""), std::numeric_limits<float>::infinity(), 2.0f, int32_t{99}, int32_t{-1}},
      {0.2f, 0.3f, int32_t{1}, int32_t{1}, int32_t{1}},  // a wrong type mid-way ends the read
  };
  for (const auto& s : streams) {
    NetStream in(s);
    values->OnNetSerializeView(in);
  }
  EXPECT_TRUE(LoggedContaining("refused from the network"));
  EXPECT_TRUE(LoggedContaining("wheel option 99"));
  EXPECT_TRUE(LoggedContaining("suspension level -1"));
  // The two good channels of the last stream were taken before its bad third value.
  EXPECT_FLOAT_EQ(values->R, 0.2f);
  EXPECT_FLOAT_EQ(values->G, 0.3f);
  EXPECT_EQ(values->B, 0.0f);
  EXPECT_EQ(values->wheelOption, 0);
  EXPECT_EQ(values->suspLevel, 0);

  h.RunFor(2.2);  // wheels and ride height are applied at 2.0 s
  EXPECT_TRUE(Logged("Passou aqui... OptRoda: 0"));
  EXPECT_EQ(h.Store().GetInt("SUSPENSIONLEVELgol"), 2);
  EXPECT_EQ(h.Store().GetInt("WHEELCHOOSEDgol"), 1);
  EXPECT_FALSE(h.Store().Has("SUSPENSIONLEVELcamaro"));
  EXPECT_EQ(own->GetComponent<VehicleController>()->rearSuspensionDistance, ownRide);
  EXPECT_EQ(copy->GetComponent<VehicleController>()->rearSuspensionDistance, copyRide);
}

TEST_F(OnlineTest, TheOtherPlayersRideHeightChangesOnlyTheirCar) {
  h.Store().SetInt("SUSPENSIONLEVELgol", 1);
  h.Restart();
  h.RunFor(1.0);
  GameObject* own = W().Find("gol");
  ASSERT_NE(own, nullptr);
  const float ownRide = own->GetComponent<VehicleController>()->rearSuspensionDistance;
  GameObject* copy = W().Instantiate("camaro");
  copy->SetActive(true);
  h.Step(2);
  auto* values = copy->GetComponent<PropertiesController>();
  NetStream in({0.1f, 0.9f, 0.2f, int32_t{2}, int32_t{3}});
  values->OnNetSerializeView(in);
  h.RunFor(2.2);
  EXPECT_EQ(values->suspLevel, 3);
  EXPECT_LT(copy->GetComponent<VehicleController>()->rearSuspensionDistance, 0.05f);
  EXPECT_EQ(own->GetComponent<VehicleController>()->rearSuspensionDistance, ownRide);
  EXPECT_EQ(h.Store().GetInt("SUSPENSIONLEVELgol"), 1);
  // Wheel option 2 shows on the copy's four holders.
  for (const char* holder : {"WheelFL", "WheelRR"}) {
    GameObject* hld = copy->FindChild(std::string("Wheels/") + holder);
    ASSERT_NE(hld, nullptr);
    EXPECT_TRUE(hld->Child(2)->ActiveSelf());
    EXPECT_FALSE(hld->Child(0)->ActiveSelf());
  }
}

}  // namespace
}  // namespace g22::test

namespace g22::test {
namespace {

// Every car can race online: a networked template per car key with the car's body, tuning, wheels, view and
// the two look components, its painted part named.
TEST_F(OnlineTest, EveryCarKeyHasANetworkedTemplate) {
  for (const CarInfo& info : kCarCatalog) {
    const std::string key(info.key);
    ASSERT_TRUE(W().HasTemplate(key)) << key;
    GameObject* car = W().Instantiate(key);
    ASSERT_NE(car, nullptr) << key;
    EXPECT_NE(car->GetComponent<RigidBody>(), nullptr) << key;
    EXPECT_NE(car->GetComponent<CarController>(), nullptr) << key;
    EXPECT_FALSE(car->GetComponent<CarController>()->isOfflineMode) << key;
    EXPECT_NE(car->GetComponent<CarCustomParts>(), nullptr) << key;
    EXPECT_NE(car->GetComponent<NetView>(), nullptr) << key;
    EXPECT_NE(car->GetComponent<PropertiesController>(), nullptr) << key;
    auto paints = car->GetComponentsInChildren<SetNetworkColor>(true);
    ASSERT_FALSE(paints.empty()) << key;
    EXPECT_FALSE(paints[0]->optMaterialIndex.empty()) << key;
    W().Destroy(car);
  }
  ASSERT_NE(W().FindMaterial("M1"), nullptr);
  ASSERT_NE(W().FindMaterial("M2"), nullptr);
  GameObject* finish = W().FindWithTag("Chegada01");
  ASSERT_NE(finish, nullptr);
  EXPECT_TRUE(finish->GetComponent<BoxCollider>()->isTrigger);
}

}  // namespace
}  // namespace g22::test

/*
 * Takes a player from login through a race for two to the scene reload that ends it. Start logs
 * in, the race button connects, and the service's callbacks lead on through the lobby to a random
 * or new room. FixedUpdate watches for a full room, then a fade leads to the car's spawning and a
 * shared start time, from which Update counts down and releases the car. Until the room fills, the
 * waiting clock may instead disconnect and start a race against the computer. No method here
 * clears onRoom, roomClosed or RaceStarted.
 */
#include "game/online/NetworkControllerScript.h"

#include <cstdio>

#include "engine/GameObject.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/online/GenerateRandomName.h"
#include "game/race/StartRaceScript.h"
#include "game/shell/GameController.h"
#include "physics/Colliders.h"
#include "services/backend/Backend.h"

namespace g22 {

// CallLater in this file names methods by string, and those names are spelled the same in this
// table; renaming such a method means changing the string in both places.
G22_REFLECT(NetworkControllerScript) {
  t.Getter("Instance", [](const NetworkControllerScript& n) {
    return Ref<NetworkControllerScript>(n.GetWorld().GetInstance<NetworkControllerScript>());
  });
  t.Op("InitialStateScreens", &NetworkControllerScript::InitialStateScreens);
  t.Op("Login", &NetworkControllerScript::Login);
  t.Op("SetGuestDisplayName", &NetworkControllerScript::SetGuestDisplayName);
  t.Op("SetNetScore", &NetworkControllerScript::SetNetScore);
  t.Op("SaveStats", &NetworkControllerScript::SaveStats);
  t.Op("GetStatistics", &NetworkControllerScript::GetStatistics);
  t.Op("ExitPanelRanking", &NetworkControllerScript::ExitPanelRanking);
  t.Op("GetOrvaneStatus", &NetworkControllerScript::GetOrvaneStatus);
  t.Op("GetUserInfoPanel", &NetworkControllerScript::GetUserInfoPanel);
  t.Op("UserInfoSet", &NetworkControllerScript::UserInfoSet);
  t.Op("NormalPlaceHolder", &NetworkControllerScript::NormalPlaceHolder);
  t.Op("ButtonRachaMultiplayer", &NetworkControllerScript::ButtonRachaMultiplayer);
  t.Op("CarsInstantiations", &NetworkControllerScript::CarsInstantiations);
  t.Op("SetLoadCustomSetup", &NetworkControllerScript::SetLoadCustomSetup);
  t.Op("StartCounter", &NetworkControllerScript::StartCounter);
  t.Op("CounterThreeToZero", &NetworkControllerScript::CounterThreeToZero);
  t.Op("UnlockWheels", &NetworkControllerScript::UnlockWheels);
  t.Op("DisableCounterPanel", &NetworkControllerScript::DisableCounterPanel);
  t.Op("DisconectFromLobby", &NetworkControllerScript::DisconectFromLobby);
  t.Op("DisconectFromOnlineGame", &NetworkControllerScript::DisconectFromOnlineGame);
  t.Op("OfflineRaceFinished", &NetworkControllerScript::OfflineRaceFinished);
  t.Op("amIOnline", &NetworkControllerScript::amIOnline);
  t.Op("RoomStarted", &NetworkControllerScript::RoomStarted);
  t.Op("GetRaceStatus", &NetworkControllerScript::GetRaceStatus);
  t.Op("SetRaceFinished", &NetworkControllerScript::SetRaceFinished);
  t.Op("isMasterClient", &NetworkControllerScript::isMasterClient);
  t.Op("GetPlayerNames", &NetworkControllerScript::GetPlayerNames);
  t.Op("OfflineHUDPlayerNames", &NetworkControllerScript::OfflineHUDPlayerNames);
  t.Op("NickName", &NetworkControllerScript::NickName);

  t.Field("username", &NetworkControllerScript::username);
  t.Field("alreadyRegistered", &NetworkControllerScript::alreadyRegistered);
  t.Field("isLogged", &NetworkControllerScript::isLogged);
  t.Field("RankingScreen", &NetworkControllerScript::RankingScreen);
  t.Field("PanelUm_ButtonsRaceType", &NetworkControllerScript::PanelUm_ButtonsRaceType);
  t.Field("PanelDois_UserInfoPanel", &NetworkControllerScript::PanelDois_UserInfoPanel);
  t.Field("PanelTres_ConectingLobbyRoom", &NetworkControllerScript::PanelTres_ConectingLobbyRoom);
  t.Field("nickNameInfor", &NetworkControllerScript::nickNameInfor);
  t.Field("userNameInput", &NetworkControllerScript::userNameInput);
  t.Field("conectionLogProgress", &NetworkControllerScript::conectionLogProgress);
  // Registered as a getter with no setter, which also turns the uint8_t into a plain int.
  t.Getter("playerMax", [](const NetworkControllerScript& n) { return static_cast<int>(n.playerMax); });
  t.Field("onRoom", &NetworkControllerScript::onRoom);
  t.Field("roomClosed", &NetworkControllerScript::roomClosed);
  t.Field("RaceStarted", &NetworkControllerScript::RaceStarted);
  t.Field("isMaster", &NetworkControllerScript::isMaster);
  t.Field("carRacha", &NetworkControllerScript::carRacha);
  t.Field("loadCustomCar", &NetworkControllerScript::loadCustomCar);
  t.Field("raceFinished", &NetworkControllerScript::raceFinished);
  t.Field("secondsWaiting", &NetworkControllerScript::secondsWaiting);
  t.Field("minutesWaiting", &NetworkControllerScript::minutesWaiting);
  t.Field("counterWaiting", &NetworkControllerScript::counterWaiting);
  t.Getter("storedStartTime", [](const NetworkControllerScript& n) { return static_cast<int>(n.storedStartTime); });
  t.Getter("storedDuration", [](const NetworkControllerScript& n) { return static_cast<int>(n.storedDuration); });
  t.Field("statusConection", &NetworkControllerScript::statusConection);
  t.Field("MenuStartType", &NetworkControllerScript::MenuStartType);
  t.Field("MainMenuButtons", &NetworkControllerScript::MainMenuButtons);
  t.Field("loadingIndicator", &NetworkControllerScript::loadingIndicator);
  t.Field("BkLoadingIndicator", &NetworkControllerScript::BkLoadingIndicator);
  t.Field("loadingIndicatorGame", &NetworkControllerScript::loadingIndicatorGame);
  t.Field("BkLoadingIndicatorGame", &NetworkControllerScript::BkLoadingIndicatorGame);
  t.Field("imagBK", &NetworkControllerScript::imagBK);
  t.Field("imagBKGame", &NetworkControllerScript::imagBKGame);
  t.Field("SpawnPointMaster", &NetworkControllerScript::SpawnPointMaster);
  t.Field("SpawnPointClient", &NetworkControllerScript::SpawnPointClient);
  t.Field("pauseBT", &NetworkControllerScript::pauseBT);
  t.Field("CounterDown", &NetworkControllerScript::CounterDown);
  t.Field("RachaOfflineScript", &NetworkControllerScript::RachaOfflineScript);
  t.Field("HUDPlayerNames", &NetworkControllerScript::HUDPlayerNames);
  t.Field("playerName01", &NetworkControllerScript::playerName01);
  t.Field("playerName02", &NetworkControllerScript::playerName02);
}

namespace {

// The nickname field's prompt is drawn at half opacity: red after an empty name was refused, white
// for the normal hint.
constexpr Color kHalfRed{1, 0, 0, 0.5f};
constexpr Color kHalfWhite{1, 1, 1, 0.5f};

// A reference that resolves to null is skipped, so one unassigned panel does not stop the rest of
// a screen change.
void Show(const ObjectRef& o, bool visible) {
  if (GameObject* g = o.Get()) g->SetActive(visible);
}

void SetText(const Ref<Text>& t, std::string text) {
  if (Text* label = t.Get()) label->text = std::move(text);
}

// Sets the colour along with the text; the overload without a colour leaves the label's current
// one in place.
void SetText(const Ref<Text>& t, std::string text, Color color) {
  if (Text* label = t.Get()) {
    label->text = std::move(text);
    label->color = color;
  }
}

// The device's locale is the game's: Brazilian Portuguese, so the accented Latin-1 letters go up as well.
std::string Upper(const std::string& s) {
  // Works on UTF-8 bytes and writes one byte for each byte read, so the reserved size is exact.
  // "São" is 53 C3 A3 6F and becomes 53 C3 83 4F, "SÃO".
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < s.size()) {
      // U+00E0..U+00FE (but not U+00F7 ÷) are the lower-case partners of U+00C0..U+00DE.
      unsigned char n = static_cast<unsigned char>(s[i + 1]);
      out += static_cast<char>(c);
      // A lower-case letter's second byte lies 0x20 above its capital's: ç is C3 A7 and Ç is C3
      // 87. Bytes below A0 are already capitals or ß and stay; BF, the letter ÿ, stays too because
      // its capital lies outside this block.
      out += static_cast<char>(n >= 0xA0 && n <= 0xBE && n != 0xB7 ? n - 0x20 : n);
      // The second byte has been used up here; without this step the loop would copy it a second
      // time.
      ++i;
    } else {
      // Digits, capitals, other multi-byte characters and a lone C3 at the very end pass through
      // unchanged.
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Speeds are cleared only when the body is being frozen, so a car released later starts from a
// standstill. Releasing it leaves the velocities alone.
void SetKinematicAtRest(GameObject* car, bool kinematic) {
  if (car == nullptr) return;
  if (auto* body = car->GetComponent<RigidBody>()) {
    body->kinematic = kinematic;
    if (kinematic) {
      body->velocity = {};
      body->angularVelocity = {};
    }
  }
}

}  // namespace

// With a duration of 3 and a start of 10000, a clock of 11500 gives 1500 / 1000 = 1 and so 2
// seconds left; 13000 gives 0, and later values go negative. A clock slightly before the start,
// 9500, gives -500 / 1000 = 0 and still 3.
int32_t CountdownRemaining(int32_t duration, int32_t now, int32_t start) {
  // The clock wraps: subtract as unsigned and read the result back as signed, as the service's clock does.
  const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
  // The duration comes from room properties and may be any 32-bit value; subtracting as unsigned
  // avoids the undefined behaviour of signed overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(duration) - static_cast<uint32_t>(elapsed / 1000));
}

// 1 and 5 give "01:05", and 100 minutes simply widen the text. Two ints of up to 11 characters,
// the colon and the terminator need 24 bytes, so the buffer cannot truncate.
std::string WaitingClockText(int minutes, int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

// --- Life cycle ---

void NetworkControllerScript::Awake() { GetWorld().SetInstance(*this); }

// Paired with OnDisable, so that the service's callbacks are asked for only while the component is
// enabled.
void NetworkControllerScript::OnEnable() {
  if (MultiplayerService* net = Net()) net->AddCallbackTarget(this);
}

void NetworkControllerScript::OnDisable() {
  if (MultiplayerService* net = Net()) net->RemoveCallbackTarget(this);
}

void NetworkControllerScript::Start() {
  isLogged = false;
  Show(RankingScreen, false);
  Show(CounterDown, false);
  InitialStateScreens();
  username = GetWorld().Store().GetString("_USERNAME");
  // An empty stored name counts as not registered, and ButtonRachaMultiplayer then asks for a
  // nickname before connecting.
  alreadyRegistered = !username.empty();
  // Comes after username is read, because the login's success handler sends that name on as the
  // display name.
  Login();
}

// The service is looked up on each call and may be null, so callers test the result before using
// it.
MultiplayerService* NetworkControllerScript::Net() const { return GetWorld().GetService<MultiplayerService>(); }

BackendService* NetworkControllerScript::Backend() const { return GetWorld().GetService<BackendService>(); }

// Runs at Start and again from StartCounter, where clearing imagBK uncovers the scene that
// SetFadeEffect had blackened.
void NetworkControllerScript::InitialStateScreens() {
  Show(PanelUm_ButtonsRaceType, true);
  Show(PanelDois_UserInfoPanel, false);
  Show(PanelTres_ConectingLobbyRoom, false);
  Show(HUDPlayerNames, false);
  Show(loadingIndicator, false);
  Show(BkLoadingIndicator, false);
  if (Image* img = imagBK.Get()) img->color = Color::Clear();
}

// --- Account ---

void NetworkControllerScript::Login() {
  World& w = GetWorld();
  BackendService* backend = Backend();
  if (backend == nullptr) return;
  // The device identifier is the account key, and true asks for an account to be created. The
  // handlers capture Self() instead of this, so a reply that arrives after the component is gone
  // finds null and is dropped.
  backend->LoginWithCustomId(
      w.DeviceUniqueIdentifier(), true,
      [self = Self()](const LoginResult&) {
        if (NetworkControllerScript* n = self.Get()) {
          n->GetWorld().LogLine("Conectou");
          n->SetGuestDisplayName();
        }
      },
      [self = Self()](const BackendError&) {
        if (NetworkControllerScript* n = self.Get()) n->LogError("erro ao criar conta");
      });
}

void NetworkControllerScript::SetGuestDisplayName() {
  BackendService* backend = Backend();
  if (backend == nullptr) return;
  backend->UpdateUserTitleDisplayName(
      username,
      [self = Self()](const std::string&) {
        if (NetworkControllerScript* n = self.Get()) n->GetWorld().LogLine("Sucesso ao configurar display name");
      },
      OrvaneError());
}

// The value replaces _SCORE as it stands; nothing is added to or compared with an earlier score.
// The local copy is written even when there is no backend or the upload fails later.
void NetworkControllerScript::SetNetScore(int score) {
  SaveStats(score);
  GetWorld().Store().SetInt("_SCORE", score);
}

void NetworkControllerScript::SaveStats(int value) {
  BackendService* backend = Backend();
  if (backend == nullptr) return;
  backend->UpdatePlayerStatistics(
      {{"Ranking", value}},
      [self = Self()] {
        if (NetworkControllerScript* n = self.Get()) n->GetWorld().LogLine("MaxScore atualizado com sucesso");
      },
      OrvaneError());
}

void NetworkControllerScript::GetStatistics() {
  BackendService* backend = Backend();
  if (backend == nullptr) return;
  backend->GetPlayerStatistics(
      {},
      [self = Self()](const std::vector<StatisticValue>& statistics) {
        if (NetworkControllerScript* n = self.Get()) n->OnGetStatistics(statistics);
      },
      OrvaneError());
}

// The ranking screen opens when the reply arrives, not when the fetch is requested. isLogged also
// turns true here and not in Login, so GetOrvaneStatus reports false until statistics have been
// received.
void NetworkControllerScript::OnGetStatistics(const std::vector<StatisticValue>& statistics) {
  Show(RankingScreen, true);
  isLogged = true;
  World& w = GetWorld();
  w.LogLine("Received the following Statistics:");
  for (const StatisticValue& s : statistics) w.Store().SetInt("_MAXSCORE", static_cast<int32_t>(s.value));
}

// One handler for the display name, the statistics write and the statistics fetch.
std::function<void(const BackendError&)> NetworkControllerScript::OrvaneError() {
  return [self = Self()](const BackendError&) {
    if (NetworkControllerScript* n = self.Get()) n->LogError("Erro ao configurar display name");
  };
}

// The backend client has already logged what failed and why; the game's own line says which step it was.
void NetworkControllerScript::LogError(const std::string& line) { GetWorld().LogLine(line); }

void NetworkControllerScript::ExitPanelRanking() { Show(RankingScreen, false); }

void NetworkControllerScript::GetUserInfoPanel() {
  Show(PanelUm_ButtonsRaceType, false);
  Show(PanelDois_UserInfoPanel, true);
}

// A nickname is accepted if it is not empty; there is no other check. A missing input field is
// handled like an empty one.
void NetworkControllerScript::UserInfoSet() {
  InputField* field = nickNameInfor.Get();
  if (field != nullptr && !field->text.empty()) {
    username = field->text;
    Show(PanelDois_UserInfoPanel, false);
    Show(PanelTres_ConectingLobbyRoom, true);
    SetText(conectionLogProgress, "INICIANDO AUTENTICAÇÃO NO SERVIDOR DO JOGO");
    GetWorld().Store().SetString("_USERNAME", username);
    // username must be set by now, since OnConnectedToMaster passes it to the service as the
    // nickname.
    Connect();
    return;
  }
  SetText(userNameInput, "INVÁLIDO", kHalfRed);
  // The refusal stays visible for 0.8 s before the normal hint returns.
  CallLater("NormalPlaceHolder", 0.8f);
}

void NetworkControllerScript::NormalPlaceHolder() { SetText(userNameInput, "Digite Aqui...", kHalfWhite); }

// --- The way into a room ---

void NetworkControllerScript::Connect() {
  MultiplayerService* net = Net();
  if (net == nullptr) return;
  // The relay admits a player the backend has logged in: its login brought the token.
  if (BackendService* backend = Backend(); backend != nullptr && backend->IsLoggedIn())
    net->SetAuthToken(backend->LastRelayToken().token);
  // The token has to be in place before this call opens the connection. If the backend has no
  // login yet, the attempt goes ahead without setting one.
  net->ConnectUsingSettings();
}

// A registered player connects at once. Otherwise the nickname panel opens, and UserInfoSet makes
// the connection once a name is given.
void NetworkControllerScript::ButtonRachaMultiplayer() {
  SetText(statusConection, "Conectando", Color::Yellow());
  GetWorld().LogLine("Conectando ao Nimbra...");
  if (alreadyRegistered) {
    Connect();
    Show(PanelUm_ButtonsRaceType, false);
    Show(PanelTres_ConectingLobbyRoom, true);
  } else {
    GetUserInfoPanel();
  }
}

void NetworkControllerScript::OnConnectedToMaster() {
  SetText(conectionLogProgress, "CONECTADO NO SERVIDOR");
  if (MultiplayerService* net = Net()) {
    // Set before any room is joined, because GetPlayerNames fills the labels from the nicknames in
    // the room's player list.
    net->SetNickName(username);
    net->JoinLobby(LobbyDescriptor::Default());
  }
  SetText(statusConection, "Conectado", Color::Green());
}

// An existing room is tried first; a room is created only from OnJoinRandomFailed.
void NetworkControllerScript::OnJoinedLobby() {
  if (MultiplayerService* net = Net()) net->JoinRandomRoom();
}

// This is an ordinary step and not an error for the player: with no room to join, they open one
// and wait in it.
void NetworkControllerScript::OnJoinRandomFailed(int16_t, const std::string&) {
  const int number = GetWorld().Rng().Range(100, 999);
  const std::string roomName = "SALA " + std::to_string(number);
  SetText(conectionLogProgress, "CRIANDO A " + roomName + ", AGUARDE");
  // Starting from fresh defaults keeps settings of an earlier attempt out of the new room.
  roomOptDefault = RoomOptions{};
  roomOptDefault.isVisible = true;
  roomOptDefault.isOpen = true;
  // FixedUpdate compares the player count with the same playerMax, so a full room and the start of
  // the race stay in step.
  roomOptDefault.maxPlayers = playerMax;
  typeLobbyDefault = LobbyDescriptor::Default();
  if (MultiplayerService* net = Net()) net->CreateRoom(roomName, roomOptDefault, typeLobbyDefault);
}

void NetworkControllerScript::OnJoinedRoom() {
  SetText(conectionLogProgress, "CONECTADO NA SALA, AGUARDANDO OUTRO JOGADOR");
  // Opens the gates in Update and FixedUpdate. It stays set after a disconnect, which is why
  // FixedUpdate tests the connection as well.
  onRoom = true;
  waitingClockRunning_ = true;
  StartSequence(BOTStartCounter());
}

// Ticks once a second and ends in one of two ways: FixedUpdate lowers waitingClockRunning_ when
// the room is full, or the tick itself starts the race against the computer.
Sequence NetworkControllerScript::BOTStartCounter() {
  for (;;) {
    ++secondsWaiting;
    co_await Wait(1.0f);
    if (!waitingClockRunning_) co_return;  // the room was seen full meanwhile
    // The carry comes before the text is built, so the clock goes from 00:59 to 01:00 and never
    // shows 00:60.
    if (secondsWaiting == 60) {
      ++minutesWaiting;
      secondsWaiting = 0;
    }
    SetText(counterWaiting, WaitingClockText(minutesWaiting, secondsWaiting));
    World& w = GetWorld();
    const int draw = w.Rng().Range(0, 100);
    // secondsWaiting restarts each minute, so the draw can succeed at 00:31 to 00:59, not at 01:00
    // to 01:30, and again from 01:31. Within those spans only a draw above 80 ends the wait, which
    // makes its length vary.
    if (secondsWaiting > 30 && !roomClosed && draw > 80 && !RaceStarted) {
      // The room is left before the other race begins; once the connection is down, FixedUpdate
      // returns early and cannot start the online set-up.
      if (MultiplayerService* net = Net()) net->Disconnect();
      if (auto* game = w.GetInstance<GameController>()) game->ButtonExitGarage();
      // Must precede IWannaRacha: OfflineHUDPlayerNames and OfflineRaceFinished do nothing while
      // this is false.
      RaceStarted = true;
      if (GameObject* holder = RachaOfflineScript.Get()) {
        if (auto* race = holder->GetComponent<StartRaceScript>()) race->IWannaRacha();
      }
      waitingClockRunning_ = false;
      co_return;
    }
  }
}

void NetworkControllerScript::FixedUpdate() {
  MultiplayerService* net = Net();
  if (net == nullptr || !net->IsConnected() || !onRoom) return;
  // roomClosed acts as a latch: this test runs on every physics step, and without it each step
  // with a full room would start another fade.
  if (net->CurrentRoomPlayerCount() == playerMax && !roomClosed) {
    waitingClockRunning_ = false;
    roomClosed = true;
    Show(MenuStartType, false);
    Show(MainMenuButtons, false);
    Show(loadingIndicator, true);
    Show(BkLoadingIndicator, true);
    StartSequence(SetFadeEffect());
  }
  // The labels are refreshed on each step while connected, so a player who joins later appears
  // without a separate event.
  GetPlayerNames();
}

// Adds 0.01 of opacity every 0.02 s, so a clear image takes about 100 steps, or two seconds, to
// turn black. Without an image the cars are created after the first wait.
Sequence NetworkControllerScript::SetFadeEffect() {
  for (;;) {
    co_await Wait(0.02f);
    Image* img = imagBK.Get();
    if (img != nullptr && img->color.a < 1.0f) {
      GetWorld().LogLine("Passou");
      img->color = Color{0, 0, 0, img->color.a + 0.01f};
      continue;
    }
    CarsInstantiations();
    co_return;
  }
}

// --- The race ---

void NetworkControllerScript::CarsInstantiations() {
  World& w = GetWorld();
  MultiplayerService* net = Net();
  isMaster = net != nullptr && net->IsMasterClient();
  auto* choose = w.GetInstance<CarChoose>();
  // The garage car's name serves three times: to find the local object, as the key of the
  // networked car and as that car's new name.
  const std::string key = choose != nullptr ? choose->carChoosed : std::string();
  // Has to happen before the networked car exists, since that car receives the same name and a
  // later search could find it instead.
  if (GameObject* own = w.Find(key)) own->SetActive(false);
  if (Button* pause = pauseBT.Get()) pause->interactable = false;
  // Master and client use different spawn points, so the two cars do not start on the same spot. A
  // missing point falls back to the default position and rotation.
  GameObject* spawn = (isMaster ? SpawnPointMaster : SpawnPointClient).Get();
  const Vec3 position = spawn != nullptr ? spawn->WorldPosition() : Vec3{};
  const Quat rotation = spawn != nullptr ? spawn->WorldRotation() : Quat{};
  GameObject* car = net != nullptr ? net->Instantiate(key, position, rotation, 0) : nullptr;
  if (car != nullptr) {
    car->SetName(key);
    // Holds the car still until UnlockWheels releases it at the end of the countdown.
    SetKinematicAtRest(car, true);
  }
  carRacha = car;
  w.LogLine(isMaster ? "Eu sou Master" : "Eu sou Client");
  // The custom set-up is signalled half a second before the counter starts; RoomStarted reports
  // the flag.
  CallLater("SetLoadCustomSetup", 0.5f);
  CallLater("StartCounter", 1.0f);
}

void NetworkControllerScript::SetLoadCustomSetup() { loadCustomCar = true; }

void NetworkControllerScript::StartCounter() {
  InitialStateScreens();
  Show(loadingIndicator, false);
  Show(BkLoadingIndicator, false);
  if (auto* game = GetWorld().GetInstance<GameController>()) game->ButtonExitGarage();
  // Must follow InitialStateScreens, which hides the name labels.
  Show(HUDPlayerNames, true);
  CounterThreeToZero();
}

void NetworkControllerScript::CounterThreeToZero() {
  Show(CounterDown, true);
  MultiplayerService* net = Net();
  if (net == nullptr) return;
  const size_t players = net->PlayerList().size();
  for (size_t i = 0; i < players; ++i) {
    PropertyTable start;
    // The start is a reading of the service's clock, not the device's, so both players measure the
    // countdown from the same moment.
    start["startTime"] = net->ServerTimestamp();
    // The explicit int32_t matters: OnRoomPropertiesUpdate accepts no other stored type and would
    // refuse the start.
    start["duration"] = int32_t{3};
    net->SetRoomCustomProperties(start);
  }
}

void NetworkControllerScript::OnRoomPropertiesUpdate(const PropertyTable& changed) {
  auto start = changed.find("startTime");
  auto length = changed.find("duration");
  // Updates that do not carry both keys concern something else and leave the countdown alone.
  if (start == changed.end() || length == changed.end()) return;
  // get_if yields null for a value of another type where get would throw.
  const auto* startValue = std::get_if<int32_t>(&start->second);
  const auto* lengthValue = std::get_if<int32_t>(&length->second);
  if (startValue == nullptr || lengthValue == nullptr) {
    // A start that is not two whole numbers would count from nowhere: keep the last good one.
    GetWorld().LogLine("startTime/duration refused: not 32-bit integers");
    return;
  }
  // Both values are stored only after both have passed, so Update never combines a new start with
  // an old duration.
  storedStartTime = *startValue;
  storedDuration = *lengthValue;
}

void NetworkControllerScript::Update() {
  if (!onRoom) return;
  MultiplayerService* net = Net();
  const int32_t now = net != nullptr ? net->ServerTimestamp() : 0;
  const int32_t remaining = CountdownRemaining(storedDuration, now, storedStartTime);
  // Zero means that no start has arrived yet; without this test the countdown would count as
  // finished as soon as the room is joined.
  if (storedDuration == 0) return;
  GameObject* panel = CounterDown.Get();
  Text* label = panel != nullptr ? panel->GetComponentInChildren<Text>(true) : nullptr;
  if (label != nullptr) label->text = std::to_string(remaining);
  if (remaining <= 0) {
    // Overwrites the number set just above, so the player sees 3, 2, 1 and then this word instead
    // of 0.
    if (label != nullptr) label->text = "Já!";
    UnlockWheels();
    CallLater("DisableCounterPanel", 0.5f);
  }
}

// Lifts only the kinematic flag set in CarsInstantiations, and only while connected.
void NetworkControllerScript::UnlockWheels() {
  MultiplayerService* net = Net();
  if (net == nullptr || !net->IsConnected()) return;
  if (GameObject* car = carRacha.Get()) {
    if (auto* body = car->GetComponent<RigidBody>()) body->kinematic = false;
  }
}

void NetworkControllerScript::DisableCounterPanel() {
  if (GameObject* panel = CounterDown.Get()) {
    // Emptied before hiding, so the panel does not open with the last word of an earlier
    // countdown.
    if (auto* label = panel->GetComponentInChildren<Text>(true)) label->text = "";
    panel->SetActive(false);
  }
}

// --- Leaving ---

void NetworkControllerScript::DisconectFromLobby() {
  Show(HUDPlayerNames, false);
  if (MultiplayerService* net = Net()) net->Disconnect();
  GetWorld().ReloadScene();
}

void NetworkControllerScript::DisconectFromOnlineGame() {
  Show(HUDPlayerNames, false);
  // Clears the lobby's overlay, because this exit fades with imagBKGame instead.
  if (Image* img = imagBK.Get()) img->color = Color::Clear();
  Show(loadingIndicatorGame, true);
  Show(BkLoadingIndicatorGame, true);
  StartSequence(ShadeOffQuitOnline());
}

// The same two-second fade as SetFadeEffect. The connection is dropped and the scene reloaded only
// once the picture is black, or straight after the first wait if there is no image.
Sequence NetworkControllerScript::ShadeOffQuitOnline() {
  for (;;) {
    co_await Wait(0.02f);
    Image* img = imagBKGame.Get();
    if (img != nullptr && img->color.a < 1.0f) {
      img->color = Color{0, 0, 0, img->color.a + 0.01f};
      continue;
    }
    if (MultiplayerService* net = Net()) net->Disconnect();
    GetWorld().ReloadScene();
    co_return;
  }
}

// Counts only for the race that replaced an online one: a win scores 100, a loss 25. The score is
// saved first because the exit ends in a scene reload.
void NetworkControllerScript::OfflineRaceFinished(bool isWinner) {
  if (!RaceStarted) return;
  SetNetScore(isWinner ? 100 : 25);
  DisconectFromOnlineGame();
}

// --- Name labels ---

void NetworkControllerScript::GetPlayerNames() {
  MultiplayerService* net = Net();
  if (net == nullptr) return;
  for (const NetPlayer& p : net->PlayerList()) {
    // The local player always takes the first label in green and the other the second in red,
    // whatever their order in the list.
    if (p.isLocal)
      SetText(playerName01, Upper(p.nickName), Color::Green());
    else
      SetText(playerName02, Upper(p.nickName), Color::Red());
  }
}

void NetworkControllerScript::OfflineHUDPlayerNames() {
  if (!RaceStarted) return;
  Show(HUDPlayerNames, true);
  SetText(playerName01, username, Color::Green());
  auto* names = GetWorld().GetInstance<GenerateRandomName>();
  // Without a name generator in the world the rival's label is left blank.
  SetText(playerName02, names != nullptr ? Upper(names->GenerateName()) : std::string(), Color::Red());
}

}  // namespace g22

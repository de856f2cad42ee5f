// Online play: the backend account and nickname, the score of a race, the ranking screen's opening, the way
// into a room of two, the waiting clock with its race against the computer, the start on the room's common
// clock, the name labels and leaving the online game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Sequence.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

class Button;
class GameObject;
class Image;
class InputField;
class Text;
class BackendService;
struct BackendError;
struct StatisticValue;

class NetworkControllerScript : public Component, public MultiplayerCallbacks {
  G22_COMPONENT(NetworkControllerScript)
  // --- Account, nickname and ranking ---
  std::string username;
  bool alreadyRegistered = false;
  bool isLogged = false;
  ObjectRef RankingScreen;
  ObjectRef PanelUm_ButtonsRaceType, PanelDois_UserInfoPanel, PanelTres_ConectingLobbyRoom;
  Ref<InputField> nickNameInfor;
  Ref<Text> userNameInput;
  Ref<Text> conectionLogProgress;

  // --- Room and race ---
  uint8_t playerMax = 2;
  bool onRoom = false;       // in an online room; stays set until the scene reloads
  bool roomClosed = false;   // the room was seen full: the race set-up has begun
  bool RaceStarted = false;  // the race against the computer has replaced the online race
  bool isMaster = false;
  ObjectRef carRacha;
  bool loadCustomCar = false;
  bool raceFinished = false;
  int secondsWaiting = 0, minutesWaiting = 0;
  Ref<Text> counterWaiting;
  int32_t storedStartTime = 0;
  int32_t storedDuration = 0;
  RoomOptions roomOptDefault;
  LobbyDescriptor typeLobbyDefault;
  Ref<Text> statusConection;
  ObjectRef MenuStartType, MainMenuButtons;
  ObjectRef loadingIndicator, BkLoadingIndicator;
  ObjectRef loadingIndicatorGame, BkLoadingIndicatorGame;
  Ref<Image> imagBK, imagBKGame;
  ObjectRef SpawnPointMaster, SpawnPointClient;
  Ref<Button> pauseBT;
  ObjectRef CounterDown;
  ObjectRef RachaOfflineScript;

  // --- Name labels ---
  ObjectRef HUDPlayerNames;
  Ref<Text> playerName01, playerName02;

  // Account, nickname and ranking.
  void InitialStateScreens();
  void Login();
  void SetGuestDisplayName();
  void SetNetScore(int score);
  void SaveStats(int value);
  void GetStatistics();
  void ExitPanelRanking();
  bool GetOrvaneStatus() const { return isLogged; }
  void GetUserInfoPanel();
  void UserInfoSet();
  void NormalPlaceHolder();

  // Room and race.
  void ButtonRachaMultiplayer();
  void CarsInstantiations();
  void SetLoadCustomSetup();
  void StartCounter();
  void CounterThreeToZero();
  void UnlockWheels();
  void DisableCounterPanel();
  void DisconectFromLobby();
  void DisconectFromOnlineGame();
  void OfflineRaceFinished(bool isWinner);
  bool amIOnline() const { return onRoom; }
  bool RoomStarted() const { return loadCustomCar; }
  bool GetRaceStatus() const { return raceFinished; }
  void SetRaceFinished() { raceFinished = true; }
  bool isMasterClient() const { return isMaster; }

  // Name labels.
  void GetPlayerNames();
  void OfflineHUDPlayerNames();
  std::string NickName() const { return username; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

  // The service's callbacks.
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnJoinRandomFailed(int16_t returnCode, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;

 private:
  Sequence BOTStartCounter();
  Sequence SetFadeEffect();
  Sequence ShadeOffQuitOnline();
  MultiplayerService* Net() const;
  BackendService* Backend() const;
  void Connect();
  void LogError(const std::string& line);
  void OnGetStatistics(const std::vector<StatisticValue>& statistics);
  std::function<void(const BackendError&)> OrvaneError();
  Ref<NetworkControllerScript> Self() { return Ref<NetworkControllerScript>(this); }

  uint64_t waitingClock_ = 0;  // the waiting clock's sequence, so the room-full watch can stop it
  bool waitingClockRunning_ = false;
};

// The countdown's seconds left: the length minus the whole seconds gone since the start, where the clock's
// difference wraps around in 32 bits like the service's clock and the division truncates toward zero.
int32_t CountdownRemaining(int32_t duration, int32_t now, int32_t start);

// "MM:SS" of the waiting clock, each at least two digits.
std::string WaitingClockText(int minutes, int seconds);

}  // namespace g22

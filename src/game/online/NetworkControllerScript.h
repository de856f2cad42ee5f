// Online play: the room flags, the score of a race, the name labels of the bot race and leaving the online game.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Sequence.h"

namespace g22 {

class Button;
class Image;
class Text;

class NetworkControllerScript : public Component {
  G22_COMPONENT(NetworkControllerScript)
  bool onRoom = false;       // in an online room; stays set until the scene reloads
  bool RaceStarted = false;  // the race against the computer has replaced the online race
  std::string username;
  ObjectRef HUDPlayerNames;
  Ref<Text> playerName01, playerName02;
  Ref<Image> imagBK, imagBKGame;
  ObjectRef loadingIndicatorGame, BkLoadingIndicatorGame;
  ObjectRef RachaOfflineScript;
  Ref<Button> pauseBT;

  bool amIOnline() const { return onRoom; }
  std::string NickName() const { return username; }
  void OfflineHUDPlayerNames();
  void OfflineRaceFinished(bool isWinner);
  void SetNetScore(int score);
  void DisconectFromOnlineGame();

  void Awake() override;
  void Start() override;

 private:
  Sequence ShadeOffQuitOnline();
};

}  // namespace g22

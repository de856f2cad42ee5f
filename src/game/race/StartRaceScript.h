// The street race against the computer car: the offer in the race zone, the grid, countdown, laps and prize.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Material.h"
#include "engine/Sequence.h"

namespace g22 {

class Button;
class GameObject;
class Image;
class Text;

class StartRaceScript : public Component {
  G22_COMPONENT(StartRaceScript)
  int numeroDeVoltas = 3;
  ObjectRef loadingIndicator, BkLoadingIndicator;
  Ref<Image> imagBK;
  ObjectRef panelRace;
  ObjectRef Counter;
  Ref<Text> counterText;
  ObjectRef moneyGot;
  std::vector<ObjectRef> carAIInventory;
  ObjectRef MyOponent;
  ObjectRef pos01, pos02;
  ObjectRef lapVisor;
  Ref<Text> lapCount;
  ObjectRef prizeInfoText;
  Material* oponentColor = nullptr;
  Ref<Button> pauseMenu;

  bool raceStarted = false;
  int lapNumber = 0;
  int counterTime = 3;
  bool circuitStart = false;
  bool raceAlreadyFinished = false;
  // The player's finish has been counted: until the race clears, further passes count nothing.
  bool playerFinished = false;

  void IWannaRacha();
  void IDontWannaRacha();
  void RaceFinished();
  void YouLoose();
  void OnlineRaceFinished(bool isWinner);
  // Timed steps, scheduled by name.
  void OrganizeCarsforRace();
  void SetCounterDisabled();
  void DisablePanelCounter();
  void ExitOnlineGame();

  // The player's drivable car: the active object named after the current car key.
  GameObject* PlayerCar() const;

  void Start() override;
  void OnTriggerEnter(GameObject& other) override;
  void OnTriggerExit(GameObject& other) override;

 private:
  Sequence SetFadeEffect();
  Sequence Timer();
  void ShowResult(bool isWinner);
  void SetLapText(const std::string& text);
  void SetPauseInteractable(bool interactable);
};

// The nine opponent paints, drawn by index 0-8.
Color OpponentColor(int draw);

}  // namespace g22

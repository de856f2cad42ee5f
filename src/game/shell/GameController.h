// Moves the player between the street and the garage's panels, pauses, toggles music and game sounds, quits.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"

namespace g22 {

class GameController : public Component {
  G22_COMPONENT(GameController)

  static constexpr float kPausedTimeScale = 0.03f;
  // The child of every drivable car that carries the car's own sounds.
  static constexpr size_t kCarSoundChild = 3;

  ObjectRef uIControllers;
  ObjectRef buttonEnterGarage;
  bool developerMode = false;
  ObjectRef menuGarage;
  ObjectRef showMainMenu;
  ObjectRef showCarsPanel;
  ObjectRef showMecaninaPanel;
  ObjectRef showPinturaPanel;
  ObjectRef buttonsMotor;
  ObjectRef buttonsCambio;
  ObjectRef buttonsSuspension;
  ObjectRef buttonsTurbo;
  ObjectRef buttonsNOS;
  ObjectRef buttonsWheels;
  ObjectRef colorPicker;
  ObjectRef statsBoard;
  ObjectRef buttonExitGame;
  ObjectRef buttonReturnMainMenu;
  ObjectRef pauseMenu;
  ObjectRef startTypeMenu;
  ObjectRef GarageButtons;
  ObjectRef mobileButton;
  ObjectRef SoundController;
  Ref<Text> musicStatusTXT;
  bool isPaused = false;
  bool isMutedMusic = false;
  bool isMutedGame = false;
  bool onGarage = false;

  void Awake() override;
  void Start() override;

  bool CheckIsDev() const { return developerMode; }
  bool GarageStatus() const { return onGarage; }
  void ShowGarageOption();
  void DisableGarageOption();

  void ButtonEnterGarage();
  void ButtonExitGarage();
  void SelectTypeGame();
  void ShowMainPanel();
  void ShowCarsPanel();
  void ShowMecanicaPanel();
  void ShowPinturaPanel();
  void ShowMotorCustomize();
  void ShowCambioCustomize();
  void ShowSuspensionCustomize();
  void ShowTurboCustomize();
  void ShowNOSCustomize();
  void ShowWheelCustomize();
  void BackToMecanincaMenu();

  void PauseGame();
  void MuteMusic();
  void IsMutedGame();
  void AbortAnyRace();
  void ExitGame();

 private:
  // Shows one tuning sub-panel and hides the mechanics panel, the other five, and the quit and back buttons.
  void ShowTuningSubPanel(const ObjectRef& panel);
  void SetCarSoundActive(bool active);
};

}  // namespace g22

/*
 * Switches the game's screens by activating and hiding whole objects, and holds flags that other
 * scripts read. Start opens the garage; ButtonExitGarage and ButtonEnterGarage move between it and
 * the street by flipping onGarage, which the garage entrance and the music volume both follow. The
 * panel methods show their own objects and hide the rivals by hand, so a new panel has to be added
 * to the hide lists of the others. Pausing and muting both switch off the current car's sound
 * child, and a resume switches it back on unless game sounds are muted.
 */
#include "game/shell/GameController.h"

#include <array>

#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/garage/TuningLevelButtons.h"
#include "game/shell/AudioController.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/PopUpAnimController.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

namespace {

void Show(const ObjectRef& o) {
  if (GameObject* g = o.Get()) g->SetActive(true);
}

void Hide(const ObjectRef& o) {
  if (GameObject* g = o.Get()) g->SetActive(false);
}

void RefreshLevelButtons(World& w) {
  if (auto* buttons = w.GetInstance<TuningLevelButtons>()) buttons->SetButtonLevels();
}

}  // namespace

void GameController::Awake() { GetWorld().SetInstance(*this); }

void GameController::Start() {
  onGarage = true;
  Show(menuGarage);
  // Panels missing from this list, such as showMainMenu and the tuning panels, keep the state the
  // scene gave them.
  for (const ObjectRef* o :
       {&statsBoard, &buttonEnterGarage, &uIControllers, &showCarsPanel, &colorPicker, &pauseMenu, &startTypeMenu}) {
    Hide(*o);
  }
}

void GameController::ShowGarageOption() { Show(buttonEnterGarage); }

void GameController::DisableGarageOption() { Hide(buttonEnterGarage); }

void GameController::ButtonEnterGarage() {
  World& w = GetWorld();
  auto* multiplayer = w.GetService<MultiplayerService>();
  // An online session is left before the garage opens. The network script is found and invoked by
  // name, so this code needs no knowledge of its type.
  if (multiplayer != nullptr && multiplayer->IsConnected()) {
    if (Component* net = w.GetInstanceByName("NetworkControllerScript")) net->Invoke("DisconectFromOnlineGame");
  }
  // Set before SetGaragePosition, so that Concessionaria offers no button if its trigger fires
  // from here on.
  onGarage = true;
  Hide(buttonEnterGarage);
  if (auto* choose = w.GetInstance<CarChoose>()) choose->SetGaragePosition();
  Show(menuGarage);
  Show(buttonExitGame);
  Hide(buttonReturnMainMenu);
  Hide(pauseMenu);
  Hide(uIControllers);
}

void GameController::ButtonExitGarage() {
  // From here Concessionaria may offer the garage button again, and the music drops to street
  // volume at its next fixed step unless the game is paused.
  onGarage = false;
  Hide(menuGarage);
  if (auto* choose = GetWorld().GetInstance<CarChoose>()) choose->SetInitialPosition();
  Show(GarageButtons);
  Show(uIControllers);
  Hide(buttonExitGame);
  Hide(buttonReturnMainMenu);
  Hide(startTypeMenu);
}

void GameController::SelectTypeGame() {
  Show(startTypeMenu);
  Hide(GarageButtons);
}

void GameController::ShowMainPanel() {
  if (auto* wallet = GetWorld().GetInstance<BuyPartScript>()) wallet->ReturnToOldCar();
  Show(showMainMenu);
  Show(buttonExitGame);
  // On the main panel quitting is offered and the return button is hidden; the cars and mechanics
  // panels do the reverse.
  for (const ObjectRef* o :
       {&showCarsPanel, &showMecaninaPanel, &showPinturaPanel, &colorPicker, &statsBoard, &buttonReturnMainMenu}) {
    Hide(*o);
  }
}

void GameController::ShowCarsPanel() {
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->ShowCarStorePopUp();
  Show(showCarsPanel);
  Show(statsBoard);
  Show(buttonReturnMainMenu);
  for (const ObjectRef* o : {&showMainMenu, &showMecaninaPanel, &showPinturaPanel, &colorPicker, &buttonExitGame}) {
    Hide(*o);
  }
}

void GameController::ShowMecanicaPanel() {
  World& w = GetWorld();
  auto* pop = w.GetInstance<PopUpAnimController>();
  if (pop != nullptr) pop->ShowPartStorePopUp();
  RefreshLevelButtons(w);
  if (pop != nullptr) pop->ShowADSAlert();
  Show(showMecaninaPanel);
  Show(statsBoard);
  Show(buttonReturnMainMenu);
  for (const ObjectRef* o : {&showMainMenu, &showCarsPanel, &showPinturaPanel, &colorPicker, &buttonExitGame}) {
    Hide(*o);
  }
}

// Pairs its panel with colorPicker and hides statsBoard, where the cars and mechanics panels do
// the opposite.
void GameController::ShowPinturaPanel() {
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->ShowBrushStorePopUp();
  Show(showPinturaPanel);
  Show(colorPicker);
  for (const ObjectRef* o : {&showMainMenu, &showCarsPanel, &showMecaninaPanel, &statsBoard, &buttonExitGame}) {
    Hide(*o);
  }
}

// The argument must be one of the six fields in the list below, since any other object would be
// shown without its siblings ever hiding it again.
void GameController::ShowTuningSubPanel(const ObjectRef& panel) {
  RefreshLevelButtons(GetWorld());
  Show(panel);
  Hide(showMecaninaPanel);
  for (const ObjectRef* o :
       {&buttonsMotor, &buttonsCambio, &buttonsSuspension, &buttonsTurbo, &buttonsNOS, &buttonsWheels}) {
    // Skips the panel shown above. For buttonsTurbo the loop hides the other five and leaves that
    // one on.
    if (!(*o == panel)) Hide(*o);
  }
  Hide(buttonExitGame);
  Hide(buttonReturnMainMenu);
}

void GameController::ShowMotorCustomize() { ShowTuningSubPanel(buttonsMotor); }
void GameController::ShowCambioCustomize() { ShowTuningSubPanel(buttonsCambio); }
void GameController::ShowSuspensionCustomize() { ShowTuningSubPanel(buttonsSuspension); }
void GameController::ShowTurboCustomize() { ShowTuningSubPanel(buttonsTurbo); }
void GameController::ShowNOSCustomize() { ShowTuningSubPanel(buttonsNOS); }
void GameController::ShowWheelCustomize() { ShowTuningSubPanel(buttonsWheels); }

// Undoes ShowTuningSubPanel without the pop-ups and the button refresh of ShowMecanicaPanel.
// buttonExitGame stays hidden because the way out from here is back to the main panel.
void GameController::BackToMecanincaMenu() {
  Show(showMecaninaPanel);
  Show(buttonReturnMainMenu);
  for (const ObjectRef* o : {&buttonsMotor, &buttonsCambio, &buttonsSuspension, &buttonsTurbo, &buttonsNOS,
                             &buttonsWheels, &buttonExitGame}) {
    Hide(*o);
  }
}

void GameController::SetCarSoundActive(bool active) {
  GameObject* car = FindCurrentCar(GetWorld());
  if (car == nullptr) return;
  // The child is taken by position, so reordering a car's children would make this switch the
  // wrong object.
  if (GameObject* sound = car->Child(kCarSoundChild)) sound->SetActive(active);
}

void GameController::PauseGame() {
  isPaused = !isPaused;
  World& w = GetWorld();
  auto* music = w.GetInstance<AudioController>();
  if (isPaused) {
    // Time is slowed to 0.03 instead of stopped, so ten real seconds still move the game by 0.3
    // seconds and timers in game time creep on.
    w.SetTimeScale(kPausedTimeScale);
    Show(pauseMenu);
    Hide(mobileButton);
    SetCarSoundActive(false);
    // AudioController reads this flag for its volume, so the theme plays at the loud level while
    // the pause menu is open.
    if (music != nullptr) music->isPaused = true;
    return;
  }
  w.SetTimeScale(1.0f);
  Hide(pauseMenu);
  Show(mobileButton);
  // A player who muted the game during the pause must not get the car's sounds back on resume.
  if (!isMutedGame) SetCarSoundActive(true);
  if (music != nullptr) music->isPaused = false;
}

void GameController::MuteMusic() {
  // Kept from before the flip: a first press finds false, takes the second branch, stops the theme
  // and leaves the label offering to turn the music on.
  const bool wasMuted = isMutedMusic;
  isMutedMusic = !isMutedMusic;
  auto* music = GetWorld().GetInstance<AudioController>();
  // The label names what the next press does.
  if (wasMuted) {
    if (music != nullptr) music->IsMutedMusic(false);
    if (Text* t = musicStatusTXT.Get()) t->text = "Sem Musica";
  } else {
    if (music != nullptr) music->IsMutedMusic(true);
    if (Text* t = musicStatusTXT.Get()) t->text = "Ligar Musica";
  }
}

// A toggle, despite a name that reads like a query. Muting has to act on two objects, since the
// car carries its own sounds apart from SoundController.
void GameController::IsMutedGame() {
  isMutedGame = !isMutedGame;
  if (isMutedGame) {
    SetCarSoundActive(false);
    Hide(SoundController);
  } else {
    // The car's own sounds come back with the next resume from pause.
    Show(SoundController);
  }
}

// Removes every object tagged as an opponent car and leaves the race controller's own state as it
// is. With no such car the loop does nothing.
void GameController::AbortAnyRace() {
  World& w = GetWorld();
  for (GameObject* car : w.FindAllWithTag("AI Car")) w.Destroy(car);
}

void GameController::ExitGame() {
  World& w = GetWorld();
  // Saved before quitting is requested, since nothing after Quit can be relied on to run.
  if (auto* wallet = w.GetInstance<BuyPartScript>()) wallet->SaveMoney();
  w.Quit();
}

G22_REFLECT(GameController) {
  t.Getter("Instance",
           [](const GameController& c) { return Ref<GameController>(c.GetWorld().GetInstance<GameController>()); });
  t.Op("CheckIsDev", &GameController::CheckIsDev);
  t.Op("GarageStatus", &GameController::GarageStatus);
  t.Op("ShowGarageOption", &GameController::ShowGarageOption);
  t.Op("DisableGarageOption", &GameController::DisableGarageOption);
  t.Op("ButtonEnterGarage", &GameController::ButtonEnterGarage);
  t.Op("ButtonExitGarage", &GameController::ButtonExitGarage);
  t.Op("SelectTypeGame", &GameController::SelectTypeGame);
  t.Op("ShowMainPanel", &GameController::ShowMainPanel);
  t.Op("ShowCarsPanel", &GameController::ShowCarsPanel);
  t.Op("ShowMecanicaPanel", &GameController::ShowMecanicaPanel);
  t.Op("ShowPinturaPanel", &GameController::ShowPinturaPanel);
  t.Op("ShowMotorCustomize", &GameController::ShowMotorCustomize);
  t.Op("ShowCambioCustomize", &GameController::ShowCambioCustomize);
  t.Op("ShowSuspensionCustomize", &GameController::ShowSuspensionCustomize);
  t.Op("ShowTurboCustomize", &GameController::ShowTurboCustomize);
  t.Op("ShowNOSCustomize", &GameController::ShowNOSCustomize);
  t.Op("ShowWheelCustomize", &GameController::ShowWheelCustomize);
  t.Op("BackToMecanincaMenu", &GameController::BackToMecanincaMenu);
  t.Op("PauseGame", &GameController::PauseGame);
  t.Op("MuteMusic", &GameController::MuteMusic);
  t.Op("IsMutedGame", &GameController::IsMutedGame);
  t.Op("AbortAnyRace", &GameController::AbortAnyRace);
  t.Op("ExitGame", &GameController::ExitGame);
  t.Field("uIControllers", &GameController::uIControllers);
  t.Field("buttonEnterGarage", &GameController::buttonEnterGarage);
  t.Field("developerMode", &GameController::developerMode);
  t.Field("menuGarage", &GameController::menuGarage);
  t.Field("showMainMenu", &GameController::showMainMenu);
  t.Field("showCarsPanel", &GameController::showCarsPanel);
  t.Field("showMecaninaPanel", &GameController::showMecaninaPanel);
  t.Field("showPinturaPanel", &GameController::showPinturaPanel);
  t.Field("buttonsMotor", &GameController::buttonsMotor);
  t.Field("buttonsCambio", &GameController::buttonsCambio);
  t.Field("buttonsSuspension", &GameController::buttonsSuspension);
  t.Field("buttonsTurbo", &GameController::buttonsTurbo);
  t.Field("buttonsNOS", &GameController::buttonsNOS);
  t.Field("buttonsWheels", &GameController::buttonsWheels);
  t.Field("colorPicker", &GameController::colorPicker);
  t.Field("statsBoard", &GameController::statsBoard);
  t.Field("buttonExitGame", &GameController::buttonExitGame);
  t.Field("buttonReturnMainMenu", &GameController::buttonReturnMainMenu);
  t.Field("pauseMenu", &GameController::pauseMenu);
  t.Field("startTypeMenu", &GameController::startTypeMenu);
  t.Field("GarageButtons", &GameController::GarageButtons);
  t.Field("mobileButton", &GameController::mobileButton);
  t.Field("SoundController", &GameController::SoundController);
  t.Field("musicStatusTXT", &GameController::musicStatusTXT);
  t.Field("isPaused", &GameController::isPaused);
  t.Field("isMutedMusic", &GameController::isMutedMusic);
  t.Field("isMutedGame", &GameController::isMutedGame);
  t.Field("onGarage", &GameController::onGarage);
}

}  // namespace g22

#include "scene/GameScene.h"

#include "physics/PhysicsWorld.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/Session.h"
#include "services/ads/AdNetwork.h"
#include "services/backend/Backend.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

void DefineGameSettings(Settings& settings) {
  DefineAdsSettings(settings);
  settings.Define("host_realtime", false, "1: frames run at the wall clock's pace even without a window (a server)");
  DefineMultiplayerSettings(settings);
  DefineBackendSettings(settings);
}

void BuildUiSkeleton(World& w) {
  using namespace kit;
  GameObject& canvas = w.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  // The canvas's own rectangle is its whole reference area, so panels that fill it fill the screen.
  auto& area = canvas.AddComponent<UiRect>();
  area.anchorMin = {0, 0, 0};
  area.anchorMax = {1, 1, 0};
  area.sizeDelta = {0, 0, 0};

  // The garage menus: one root, the main panel, the three shops and the six tuning sub-panels.
  GameObject& menu = Fill(w, &canvas, "menuGarage");
  for (const char* name : {"showMainMenu", "showCarsPanel", "showMecaninaPanel", "showPinturaPanel", "buttonsMotor",
                           "buttonsCambio", "buttonsSuspension", "buttonsTurbo", "buttonsNOS", "buttonsWheels"}) {
    Fill(w, &menu, name);
  }
  Rect(w, &menu, "colorPicker", {0.6f, 0.15f, 0}, {0.95f, 0.85f, 0});
  Rect(w, &menu, "statsBoard", {0.02f, 0.55f, 0}, {0.3f, 0.95f, 0});

  // The street: driving controls, the pause button, the garage entrance button, the game-type row.
  GameObject& hud = Fill(w, &canvas, "HUD");
  GameObject& controls = Fill(w, &hud, "uIControllers");
  controls.AddComponent<TouchPads>().AddDrivingPads();
  // The street's own row (game type): it lives with the driving controls, so the garage never shows it.
  Rect(w, &controls, "GarageButtons", {0.3f, 0.79f, 0}, {0.7f, 0.91f, 0});
  Rect(w, &hud, "startTypeMenu", {0.3f, 0.3f, 0}, {0.7f, 0.8f, 0});

  GameObject& pause = Fill(w, &canvas, "pauseMenu");
  AddImage(pause, Color{0, 0, 0, 0.6f}, "panel");
}

void BuildGameScene(World& w) {
  BuildUiSkeleton(w);
  BuildCarsArea(w);
  BuildGarageRoomArea(w);
  BuildGarageUiArea(w);
  BuildShopArea(w);
  BuildShellArea(w);
  BuildRaceArea(w);
  BuildOnlineArea(w);
}

void SetUpGameWorld(World& world) {
  PhysicsWorld::Install(world);
  InstallMultiplayer(world);
  InstallBackend(world);
  world.SetSceneBuilder(&BuildGameScene);
  world.LoadScene();
}

}  // namespace g22

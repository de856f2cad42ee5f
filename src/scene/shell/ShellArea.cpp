#include <array>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Render.h"
#include "game/shell/AudioController.h"
#include "game/shell/Concessionaria.h"
#include "game/shell/CursorLock.h"
#include "game/shell/FlyCamera.h"
#include "game/shell/GameController.h"
#include "game/shell/GirarPlataforma.h"
#include "game/shell/IgnoreUiRaycastWhenInactive.h"
#include "game/shell/LookAtCam.h"
#include "game/shell/MovePlayer.h"
#include "game/shell/OrientView.h"
#include "game/shell/SFXScript.h"
#include "game/shell/SoundCustomization.h"
#include "game/shell/TrafficLightControl.h"
#include "game/shell/lightBlink.h"
#include "game/shell/lightBox.h"
#include "game/shell/rpoper.h"
#include "game/shop/BuyPartScript.h"
#include "physics/Colliders.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/shell/PhoneActions.h"
#include "scene/sound/SynthClips.h"

namespace g22 {

namespace {

using namespace kit;

// The garage entrance stands on the city's cross street, between the eastern blocks.
const Vec3 kGarageEntrance{40.0f, 1.5f, 0.0f};
// The crossing with traffic lights: where the cross street meets the circuit's west road.
const Vec3 kCrossing{-90.0f, 0.0f, 0.0f};
constexpr float kRoadHalfWidth = 6.0f;

// Rendering the clips takes a while and they never change, so every world of the process shares one set;
// what the music cache has to say goes to the log of the world that made them.
const GameClips& Clips(World& w) {
  static const GameClips clips = MakeGameClips(22050, [&w](const std::string& m) { w.LogLine(m); });
  return clips;
}

void AddClips(World& w, const GameClips& clips) {
  for (const auto& clip : {clips.themeMenu01, clips.clickButton, clips.backButton, clips.numberBip, clips.startBip,
                           clips.startSound, clips.engineLoop}) {
    if (clip) w.AddClip(clip);
  }
}

// A button that also plays an interface sound (`sound` names an operation of the effects player).
Button& SoundButton(World& w, GameObject* parent, std::string name, std::string label, Vec3 position, Vec3 size,
                    GameController& game, std::string operation, SFXScript& sfx, const char* sound = "ClickButton") {
  Button& b = AddButton(w, parent, std::move(name), std::move(label), position, size, &game, std::move(operation));
  b.AddListener(sfx, sound);
  return b;
}

void WirePanels(World& w, GameController& game) {
  game.menuGarage = Need(w, "menuGarage").Ref();
  game.showMainMenu = Need(w, "showMainMenu").Ref();
  game.showCarsPanel = Need(w, "showCarsPanel").Ref();
  game.showMecaninaPanel = Need(w, "showMecaninaPanel").Ref();
  game.showPinturaPanel = Need(w, "showPinturaPanel").Ref();
  game.buttonsMotor = Need(w, "buttonsMotor").Ref();
  game.buttonsCambio = Need(w, "buttonsCambio").Ref();
  game.buttonsSuspension = Need(w, "buttonsSuspension").Ref();
  game.buttonsTurbo = Need(w, "buttonsTurbo").Ref();
  game.buttonsNOS = Need(w, "buttonsNOS").Ref();
  game.buttonsWheels = Need(w, "buttonsWheels").Ref();
  game.colorPicker = Need(w, "colorPicker").Ref();
  game.statsBoard = Need(w, "statsBoard").Ref();
  game.uIControllers = Need(w, "uIControllers").Ref();
  game.GarageButtons = Need(w, "GarageButtons").Ref();
  game.startTypeMenu = Need(w, "startTypeMenu").Ref();
  game.pauseMenu = Need(w, "pauseMenu").Ref();
}

// The garage: quit and back buttons, the main panel's entries, the mechanics panel's six entries and the
// sub-panels' way back.
void BuildGarageMenus(World& w, GameController& game, SFXScript& sfx) {
  GameObject& menu = Need(w, "menuGarage");
  game.buttonExitGame = SoundButton(w, &menu, "buttonExitGame", "SAIR DO JOGO", {-760, -470, 0}, {340, 100, 0}, game,
                                    "ExitGame", sfx, "ClickBack")
                            .Object()
                            .Ref();
  GameObject& back = SoundButton(w, &menu, "buttonReturnMainMenu", "VOLTAR", {-760, -470, 0}, {340, 100, 0}, game,
                                 "ShowMainPanel", sfx, "ClickBack")
                         .Object();
  game.buttonReturnMainMenu = back.Ref();
  back.SetActive(false);

  GameObject& main = Need(w, "showMainMenu");
  SoundButton(w, &main, "buttonShowCarsPanel", "CONCESSIONÁRIA", {-640, 180, 0}, {520, 110, 0}, game, "ShowCarsPanel",
              sfx);
  SoundButton(w, &main, "buttonShowMecanicaPanel", "MECÂNICA", {-640, 40, 0}, {520, 110, 0}, game, "ShowMecanicaPanel",
              sfx);
  SoundButton(w, &main, "buttonShowPinturaPanel", "PINTURA", {-640, -100, 0}, {520, 110, 0}, game, "ShowPinturaPanel",
              sfx);
  SoundButton(w, &main, "ButtonExitGarage", "SAIR DA GARAGEM", {-640, -240, 0}, {520, 110, 0}, game, "ButtonExitGarage",
              sfx, "StartGame");

  struct Tuning {
    const char* panel;
    const char* button;
    const char* label;
    const char* operation;
  };
  const std::array<Tuning, 6> tunings{{
      {"buttonsMotor", "buttonMotorCustomize", "MOTOR", "ShowMotorCustomize"},
      {"buttonsCambio", "buttonCambioCustomize", "CÂMBIO", "ShowCambioCustomize"},
      {"buttonsSuspension", "buttonSuspensionCustomize", "SUSPENSÃO", "ShowSuspensionCustomize"},
      {"buttonsTurbo", "buttonTurboCustomize", "TURBO", "ShowTurboCustomize"},
      {"buttonsNOS", "buttonNOSCustomize", "NITRO", "ShowNOSCustomize"},
      {"buttonsWheels", "buttonWheelCustomize", "RODAS", "ShowWheelCustomize"},
  }};
  GameObject& mechanics = Need(w, "showMecaninaPanel");
  float x = -625.0f;
  for (const Tuning& t : tunings) {
    SoundButton(w, &mechanics, t.button, t.label, {x, -300, 0}, {240, 100, 0}, game, t.operation, sfx);
    x += 250.0f;
    GameObject& panel = Need(w, t.panel);
    SoundButton(w, &panel, std::string("backFrom_") + t.panel, "VOLTAR", {-760, -470, 0}, {340, 100, 0}, game,
                "BackToMecanincaMenu", sfx, "ClickBack");
    panel.SetActive(false);
  }
  mechanics.SetActive(false);

  // The paint panel leaves the shared back button as it was (hidden when coming from the main panel), so it
  // carries its own way back.
  GameObject& paint = Need(w, "showPinturaPanel");
  SoundButton(w, &paint, "backFromPintura", "VOLTAR", {-760, -470, 0}, {340, 100, 0}, game, "ShowMainPanel", sfx,
              "ClickBack");
  paint.SetActive(false);
}

// The street: the garage entrance button, the pause button among the driving controls, the game-type row.
void BuildStreetButtons(World& w, GameController& game, SFXScript& sfx) {
  GameObject& hud = Need(w, "HUD");
  GameObject& enter = SoundButton(w, &hud, "buttonEnterGarage", "ENTRAR NA GARAGEM", {0, -380, 0}, {520, 120, 0}, game,
                                  "ButtonEnterGarage", sfx)
                          .Object();
  game.buttonEnterGarage = enter.Ref();
  enter.SetActive(false);

  GameObject& controls = Need(w, "uIControllers");
  game.mobileButton =
      SoundButton(w, &controls, "mobileButton", "II", {860, 440, 0}, {120, 120, 0}, game, "PauseGame", sfx)
          .Object()
          .Ref();

  GameObject& row = Need(w, "GarageButtons");
  SoundButton(w, &row, "buttonSelectTypeGame", "MODO DE JOGO", {0, 0, 0}, {420, 100, 0}, game, "SelectTypeGame", sfx);
}

void BuildPauseMenu(World& w, GameController& game, SFXScript& sfx) {
  GameObject& pause = Need(w, "pauseMenu");
  // The menu's full-screen shade must not swallow touches meant for the street controls once it is closed.
  pause.AddComponent<IgnoreUiRaycastWhenInactive>();
  SoundButton(w, &pause, "buttonResume", "CONTINUAR", {0, 160, 0}, {480, 110, 0}, game, "PauseGame", sfx);
  Button& music = SoundButton(w, &pause, "buttonMuteMusic", "", {0, 20, 0}, {480, 110, 0}, game, "MuteMusic", sfx);
  GameObject& label = Fill(w, &music.Object(), "musicStatusTXT");
  game.musicStatusTXT = &AddText(label, "Sem Musica", 34);
  SoundButton(w, &pause, "buttonMuteGame", "SOM DO JOGO", {0, -120, 0}, {480, 110, 0}, game, "IsMutedGame", sfx);
}

GameObject& Lamp(World& w, GameObject& parent, std::string name, Vec3 position, Material& material) {
  GameObject& lamp = w.CreateObject(std::move(name), &parent);
  lamp.SetLocalPosition(position);
  lamp.SetLocalScale({0.35f, 0.35f, 0.2f});
  auto& mesh = lamp.AddComponent<MeshRenderer>();
  mesh.mesh = "lamp";  // a lens that glows in the material's colour while the lamp is on
  mesh.materials = {&material};
  mesh.castShadows = false;
  return lamp;
}

// One traffic light on a pole, facing the traffic it controls.
lightBox& TrafficLight(World& w, GameObject& crossing, std::string name, Vec3 position, Quat facing) {
  Material& pole = w.GetMaterial("TrafficPole");
  pole.color = {0.15f, 0.15f, 0.15f, 1};
  Material& red = w.GetMaterial("LampRed");
  red.color = Color::Red();
  Material& yellow = w.GetMaterial("LampYellow");
  yellow.color = Color::Yellow();
  Material& green = w.GetMaterial("LampGreen");
  green.color = Color::Green();

  GameObject& light = w.CreateObject(std::move(name), &crossing);
  light.SetLocalPosition(position);
  light.SetLocalRotation(facing);
  GameObject& post = w.CreateObject("Pole", &light);
  post.SetLocalPosition({0, 2.0f, 0});
  post.SetLocalScale({0.2f, 4.0f, 0.2f});
  post.AddComponent<MeshRenderer>().materials = {&pole};
  // The lamps' housing, dark behind them, so a light that is off still shows where it is.
  GameObject& housing = w.CreateObject("Housing", &light);
  housing.SetLocalPosition({0, 4.2f, 0.02f});
  housing.SetLocalScale({0.5f, 1.3f, 0.26f});
  housing.AddComponent<MeshRenderer>().materials = {&pole};
  auto& box = light.AddComponent<lightBox>();
  box.redLight = Lamp(w, light, "redLight", {0, 4.6f, 0.15f}, red).Ref();
  box.yellowLight = Lamp(w, light, "yellowLight", {0, 4.2f, 0.15f}, yellow).Ref();
  box.greenLight = Lamp(w, light, "greenLight", {0, 3.8f, 0.15f}, green).Ref();
  return box;
}

void BuildCrossing(World& w) {
  GameObject& crossing = w.CreateObject("TrafficLights");
  crossing.SetWorldPosition(kCrossing);
  auto& control = crossing.AddComponent<TrafficLightControl>();
  control.lightTime = 8.0f;
  control.transitionTime = 2.0f;
  const float c = kRoadHalfWidth + 1.0f;
  // Traffic along x (the cross street) and along z (the west road), one light at each approach.
  control.xAxis.push_back(&TrafficLight(w, crossing, "TrafficLightX1", {c, 0, -c}, Quat::LookRotation({1, 0, 0})));
  control.xAxis.push_back(&TrafficLight(w, crossing, "TrafficLightX2", {-c, 0, c}, Quat::LookRotation({-1, 0, 0})));
  control.zAxis.push_back(&TrafficLight(w, crossing, "TrafficLightZ1", {c, 0, c}, Quat::LookRotation({0, 0, 1})));
  control.zAxis.push_back(&TrafficLight(w, crossing, "TrafficLightZ2", {-c, 0, -c}, Quat::LookRotation({0, 0, -1})));
}

// The garage entrance: the trigger that offers the garage, and its sign with a row of blinking lamps.
void BuildGarageEntrance(World& w) {
  GameObject& entrance = w.CreateObject("Concessionaria");
  entrance.SetWorldPosition(kGarageEntrance);
  auto& volume = entrance.AddComponent<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {8.0f, 3.0f, 2 * kRoadHalfWidth};
  entrance.AddComponent<Concessionaria>();

  Material& board = w.GetMaterial("GarageSign");
  board.color = {0.1f, 0.2f, 0.55f, 1};
  GameObject& sign = w.CreateObject("GarageSign");
  sign.SetWorldPosition({kGarageEntrance.x, 6.5f, kRoadHalfWidth + 1.5f});
  GameObject& plate = w.CreateObject("Plate", &sign);
  plate.SetLocalScale({8.0f, 2.0f, 0.3f});
  plate.AddComponent<MeshRenderer>().materials = {&board};
  sign.AddComponent<rpoper>();

  Material& bulb = w.GetMaterial("SignBulb");
  bulb.color = {1.0f, 0.85f, 0.3f, 1};
  GameObject& lamps = w.CreateObject("BlinkLamps", &sign);
  auto& blink = lamps.AddComponent<lightBlink>();
  blink.blinkTime = 0.5f;
  blink.alternateBlink = true;
  for (int i = 0; i < 8; ++i) {
    GameObject& lamp = Lamp(w, lamps, "bulb" + std::to_string(i), {-3.5f + static_cast<float>(i), 1.3f, 0.2f}, bulb);
    blink.blinkLight.push_back(lamp.Ref());
  }
}

// The display platform of the garage room (built with the room) turns slowly under the car on show.
void BuildPlatform(World& w) { Need(w, "platform").AddComponent<GirarPlataforma>(); }

// Free cameras for looking around the city while developing. The rigs follow the mouse and keys all the time;
// each sees through a lens child that stays off unless switched on from the console, so the rigs never take
// over the view (or the cursor) of a normal game.
void BuildFreeCamera(World& w) {
  GameObject& cam = w.CreateObject("FreeCamera");
  cam.SetWorldPosition({0, 20.0f, -40.0f});
  cam.AddComponent<FlyCamera>();
  GameObject& camLens = w.CreateObject("FreeCameraLens", &cam);
  camLens.AddComponent<Camera>().depth = 10;
  camLens.AddComponent<CursorLock>();
  camLens.SetActive(false);

  GameObject& walker = w.CreateObject("FreeWalker");
  walker.SetWorldPosition({0, 1.8f, -40.0f});
  walker.AddComponent<MovePlayer>();
  walker.AddComponent<OrientView>();
  GameObject& walkerLens = w.CreateObject("FreeWalkerLens", &walker);
  walkerLens.AddComponent<Camera>().depth = 10;
  walkerLens.SetActive(false);
}

// A marker floating over the garage entrance that always turns to the camera, so it can be seen from afar.
void BuildEntranceMarker(World& w) {
  Material& paint = w.GetMaterial("GarageMarker");
  paint.color = {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1};
  GameObject& marker = w.CreateObject("GarageMarker");
  marker.SetWorldPosition({kGarageEntrance.x, 10.0f, 0});
  marker.AddComponent<LookAtCam>();
  GameObject& face = w.CreateObject("Face", &marker);
  face.SetLocalScale({1.5f, 1.5f, 0.1f});
  face.AddComponent<MeshRenderer>().materials = {&paint};
}

}  // namespace

void BuildShellArea(World& w) {
  const GameClips& clips = Clips(w);
  AddClips(w, clips);

  GameObject& controllerObject = w.CreateObject("GameController");
  auto& game = controllerObject.AddComponent<GameController>();
  // What the platform's pause and quit (Escape, a pad's Start, closing the window) do in this game.
  w.GetInput().BindAction("Pause", [&w] {
    if (auto* g = w.GetInstance<GameController>()) g->PauseGame();
  });
  w.GetInput().BindAction("Quit", [&w] {
    if (auto* g = w.GetInstance<GameController>()) g->ExitGame();
  });
  BindPhoneActions(w);
  controllerObject.AddComponent<AudioSource>();
  auto& music = controllerObject.AddComponent<AudioController>();
  music.themeMenu01 = clips.themeMenu01;

  // Muting the game sounds hides this object, which silences the interface sounds with it.
  GameObject& sounds = w.CreateObject("SoundController");
  sounds.AddComponent<AudioSource>();
  auto& sfx = sounds.AddComponent<SFXScript>();
  sfx.startSound = clips.startSound;
  sfx.clickButton = clips.clickButton;
  sfx.backButton = clips.backButton;
  sfx.numberBip = clips.numberBip;
  sfx.startBip = clips.startBip;
  sounds.AddComponent<SoundCustomization>();
  game.SoundController = sounds.Ref();

  WirePanels(w, game);
  BuildGarageMenus(w, game, sfx);
  BuildStreetButtons(w, game, sfx);
  BuildPauseMenu(w, game, sfx);
  BuildGarageEntrance(w);
  BuildEntranceMarker(w);
  BuildCrossing(w);
  BuildPlatform(w);
  BuildFreeCamera(w);
}

}  // namespace g22

// Online play: the online menu's three panels, the ranking screen, the countdown and name labels, the
// loading screens and fades, the networked car of every car key, the two paint materials, and the online
// course through the city with its spawn points and finish line.
#include <string>

#include "engine/Render.h"
#include "engine/Ui.h"
#include "game/garage/CarCatalog.h"
#include "game/online/GenerateRandomName.h"
#include "game/online/NetworkControllerScript.h"
#include "game/online/PropertiesController.h"
#include "game/online/RowLayout.h"
#include "game/online/ScoreRecord.h"
#include "game/online/SetNetworkColor.h"
#include "game/online/scoreBoard.h"
#include "physics/Colliders.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageScene.h"
#include "services/multiplayer/NetView.h"

namespace g22 {

namespace {

using namespace kit;

constexpr Color kPanel{0.05f, 0.06f, 0.1f, 0.92f};
constexpr Color kHalfWhite{1, 1, 1, 0.5f};

// The online course: the city's cross street, from its west end to its east end between the blocks.
const Vec3 kSpawnMaster{-70.0f, 0.6f, -2.5f};
const Vec3 kSpawnClient{-70.0f, 0.6f, 2.5f};
const Vec3 kFinishLine{70.0f, 1.5f, 0.0f};
constexpr float kCrossStreetWidth = 12.0f;

// Puts an object last among its parent's children, so it is drawn over its siblings.
void MoveToFront(GameObject& o) {
  GameObject* parent = o.Parent();
  o.SetParent(nullptr);
  o.SetParent(parent);
}

GameObject& Label(World& w, GameObject* parent, std::string name, Vec3 position, Vec3 size, std::string text,
                  int fontSize, Color color = Color::White()) {
  GameObject& o = Box(w, parent, std::move(name), position, size);
  AddText(o, std::move(text), fontSize, color);
  return o;
}

// One networked car: the drivable car of that key, with the view and the two look components; the body is
// the painted part.
GameObject& BuildNetworkCar(World& w, const std::string& key) {
  GameObject* car = BuildCarObject(w, key, Driver::Remote, false, w.GetMaterial("M1"));
  auto& view = car->AddComponent<NetView>();
  view.sendRate = 20;
  car->AddComponent<PropertiesController>();
  if (GameObject* body = car->Child(0)) body->AddComponent<SetNetworkColor>().optMaterialIndex = {0};
  return *car;
}

void BuildNetworkCars(World& w) {
  Material& own = w.GetMaterial("M1");
  Material& other = w.GetMaterial("M2");
  for (Material* m : {&own, &other}) {
    m->metallic = 0.6f;
    m->smoothness = 0.8f;
  }
  for (const CarInfo& info : kCarCatalog) {
    std::string key(info.key);
    w.RegisterTemplate(key, [key](World& world) -> GameObject& { return BuildNetworkCar(world, key); });
  }
}

void BuildCourse(World& w, NetworkControllerScript& net) {
  GameObject& master = w.CreateObject("SpawnPointMaster");
  master.SetWorldPosition(kSpawnMaster);
  master.SetWorldRotation(Quat::LookRotation({1, 0, 0}));
  GameObject& client = w.CreateObject("SpawnPointClient");
  client.SetWorldPosition(kSpawnClient);
  client.SetWorldRotation(Quat::LookRotation({1, 0, 0}));
  net.SpawnPointMaster = &master;
  net.SpawnPointClient = &client;

  GameObject& finish = w.CreateObject("Chegada01");
  finish.SetTag("Chegada01");
  finish.SetWorldPosition(kFinishLine);
  auto& volume = finish.AddComponent<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {2.0f, 3.0f, kCrossStreetWidth};
  // A chequered line across the road where the volume is.
  GameObject& line = w.CreateObject("ChegadaLine", &finish);
  line.SetLocalPosition({0, -1.47f, 0});
  line.SetLocalScale({1.5f, 0.02f, kCrossStreetWidth});
  auto& mesh = line.AddComponent<MeshRenderer>();
  mesh.mesh = "box";
  Material& paint = w.GetMaterial("FinishLine");
  paint.color = {0.95f, 0.95f, 0.95f, 1};
  mesh.materials = {&paint};
  mesh.castShadows = false;
}

// The first panel: the race type; the second: the nickname; the third: the way into a room.
void BuildOnlineMenu(World& w, NetworkControllerScript& net) {
  GameObject& menu = Need(w, "startTypeMenu");
  net.MenuStartType = &menu;
  net.MainMenuButtons = &Need(w, "GarageButtons");

  GameObject& one = Fill(w, &menu, "PanelUm_ButtonsRaceType");
  AddImage(one, kPanel);
  Label(w, &one, "PanelUmTitle", {0, 180, 0}, {720, 90, 0}, "MODO DE JOGO", 52, Color::Yellow());
  AddButton(w, &one, "ButtonRachaMultiplayer", "RACHA ONLINE", {0, 40, 0}, {560, 110, 0}, &net,
            "ButtonRachaMultiplayer");
  AddButton(w, &one, "ButtonRanking", "RANKING", {0, -110, 0}, {560, 110, 0}, &net, "GetStatistics");
  net.PanelUm_ButtonsRaceType = &one;

  GameObject& two = Fill(w, &menu, "PanelDois_UserInfoPanel");
  AddImage(two, kPanel);
  Label(w, &two, "PanelDoisTitle", {0, 180, 0}, {720, 90, 0}, "ESCOLHA SEU NICKNAME", 48, Color::Yellow());
  GameObject& field = Box(w, &two, "nickNameInfor", {0, 40, 0}, {600, 100, 0});
  AddImage(field, Color{1, 1, 1, 0.15f});
  auto& input = field.AddComponent<InputField>();
  input.characterLimit = 12;
  GameObject& typed = Fill(w, &field, "Text");
  input.textComponent = &AddText(typed, "", 44);
  GameObject& hint = Fill(w, &field, "userNameInput");
  input.placeholder = &AddText(hint, "Digite Aqui...", 44, kHalfWhite);
  net.nickNameInfor = &input;
  net.userNameInput = input.placeholder;
  AddButton(w, &two, "ButtonUserInfoSet", "CONFIRMAR", {0, -120, 0}, {460, 110, 0}, &net, "UserInfoSet");
  net.PanelDois_UserInfoPanel = &two;

  GameObject& three = Fill(w, &menu, "PanelTres_ConectingLobbyRoom");
  AddImage(three, kPanel);
  GameObject& status =
      Label(w, &three, "statusConection", {0, 200, 0}, {720, 70, 0}, "Conectando", 44, Color::Yellow());
  net.statusConection = status.GetComponent<Text>();
  GameObject& progress = Label(w, &three, "conectionLogProgress", {0, 100, 0}, {740, 110, 0}, "", 30, Color::White());
  net.conectionLogProgress = progress.GetComponent<Text>();
  GameObject& clock = Label(w, &three, "counterWaiting", {0, -20, 0}, {400, 110, 0}, "00:00", 80, Color::White());
  net.counterWaiting = clock.GetComponent<Text>();
  AddButton(w, &three, "ButtonDisconectFromLobby", "CANCELAR", {0, -170, 0}, {420, 100, 0}, &net, "DisconectFromLobby");
  net.PanelTres_ConectingLobbyRoom = &three;
  two.SetActive(false);
  three.SetActive(false);
}

// One row of the ranking list: place, name and score, side by side.
GameObject& BuildScoreRow(World& w) {
  GameObject& row = Rect(w, nullptr, "ScoreRecord", {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 52, 0}, {0.5f, 1, 0});
  AddImage(row, Color{1, 1, 1, 0.08f});
  auto& record = row.AddComponent<ScoreRecord>();
  record.Position = &AddText(Rect(w, &row, "Position", {0, 0, 0}, {0.15f, 1, 0}), "", 22, Color::Yellow());
  record.Name = &AddText(Rect(w, &row, "Name", {0.15f, 0, 0}, {0.75f, 1, 0}), "", 22, Color::White(), TextAlign::Left);
  record.Score = &AddText(Rect(w, &row, "Score", {0.75f, 0, 0}, {1, 1, 0}), "", 22, Color::Green());
  return row;
}

void BuildRankingScreen(World& w, GameObject& canvas, NetworkControllerScript& net) {
  GameObject& screen = Rect(w, &canvas, "RankingScreen", {0.25f, 0.04f, 0}, {0.75f, 0.96f, 0});
  AddImage(screen, Color{0.03f, 0.04f, 0.08f, 0.96f});
  Rect(w, &screen, "RankingTitle", {0, 0.9f, 0}, {1, 1, 0});
  AddText(*screen.Children().back(), "RANKING", 60, Color::Yellow());
  GameObject& list = Rect(w, &screen, "UIParent", {0.03f, 0.12f, 0}, {0.97f, 0.9f, 0});
  list.SetTag("LeaderBoard");
  auto& layout = list.AddComponent<RowLayout>();
  layout.rowHeight = 24;
  layout.spacing = 1;
  layout.padding = 2;
  AddButton(w, &screen, "ButtonExitPanelRanking", "FECHAR", {0, -440, 0}, {360, 80, 0}, &net, "ExitPanelRanking");
  auto& board = screen.AddComponent<scoreBoard>();
  // The row template waits out of sight under a switched-off holder; its copies are moved into the list.
  GameObject& templates = w.CreateObject("ScoreRecordTemplates", &screen);
  GameObject& row = w.BuildTemplateObject(&BuildScoreRow);
  row.SetParent(&templates);
  templates.SetActive(false);
  board.ScoreRecordPrefab = &row;
  net.RankingScreen = &screen;
  // Hidden from the start, so its list asks the backend only once the screen is first shown.
  screen.SetActive(false);
}

void BuildRaceOverlays(World& w, GameObject& canvas, NetworkControllerScript& net) {
  GameObject& hud = Rect(w, &canvas, "HUDPlayerNames", {0.02f, 0.78f, 0}, {0.4f, 0.9f, 0});
  GameObject& p1 = Rect(w, &hud, "playerName01", {0, 0.5f, 0}, {1, 1, 0});
  GameObject& p2 = Rect(w, &hud, "playerName02", {0, 0, 0}, {1, 0.5f, 0});
  net.HUDPlayerNames = &hud;
  net.playerName01 = &AddText(p1, "", 44, Color::Green(), TextAlign::Left);
  net.playerName02 = &AddText(p2, "", 44, Color::Red(), TextAlign::Left);
  hud.SetActive(false);

  GameObject& counter = Box(w, &canvas, "CounterDown", {0, 80, 0}, {900, 400, 0});
  AddText(Fill(w, &counter, "CounterDownText"), "", 200, Color::Yellow());
  net.CounterDown = &counter;
  counter.SetActive(false);

  GameObject& bk = Fill(w, &canvas, "BkLoadingIndicatorGame");
  AddImage(bk, Color{0, 0, 0, 0.6f});
  GameObject& loading = Box(w, &canvas, "loadingIndicatorGame", {0, -380, 0}, {600, 100, 0});
  AddText(loading, "Carregando...", 48);
  net.BkLoadingIndicatorGame = &bk;
  net.loadingIndicatorGame = &loading;
  bk.SetActive(false);
  loading.SetActive(false);
}

}  // namespace

void BuildOnlineArea(World& w) {
  GameObject& canvas = Need(w, "Canvas");

  GameObject& controller = w.CreateObject("NetworkController");
  auto& net = controller.AddComponent<NetworkControllerScript>();
  GameObject& names = w.CreateObject("RandomNameGenerator");
  names.AddComponent<GenerateRandomName>();

  BuildNetworkCars(w);
  BuildCourse(w, net);
  BuildOnlineMenu(w, net);
  BuildRankingScreen(w, canvas, net);
  BuildRaceOverlays(w, canvas, net);

  // The race's loading screen serves the online race's set-up too.
  net.loadingIndicator = &Need(w, "loadingIndicator");
  net.BkLoadingIndicator = &Need(w, "BkLoadingIndicator");
  if (GameObject* race = w.FindAny("RachaZone")) net.RachaOfflineScript = race;
  if (GameObject* pause = w.FindAny("mobileButton")) net.pauseBT = pause->GetComponent<Button>();

  // The two fades cover everything else on the canvas; the race's stays the very last child, as the race
  // area leaves it (each is clear while the other one fades).
  GameObject& fadeOut = Fill(w, &canvas, "imagBKGame");
  Image& fadeOutImage = AddImage(fadeOut, Color::Clear(), "");
  fadeOutImage.raycastTarget = false;
  net.imagBKGame = &fadeOutImage;
  if (GameObject* raceFade = w.FindAny("imagBK")) {
    net.imagBK = raceFade->GetComponent<Image>();
    MoveToFront(*raceFade);
  }
}

}  // namespace g22

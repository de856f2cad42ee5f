// The online-play controller and the screens it uses when a race ends: name labels, loading and the fades.
#include "engine/Ui.h"
#include "game/online/GenerateRandomName.h"
#include "game/online/NetworkControllerScript.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"

namespace g22 {

namespace {

// Puts an object last among its parent's children, so it is drawn over its siblings.
void MoveToFront(GameObject& o) {
  GameObject* parent = o.Parent();
  o.SetParent(nullptr);
  o.SetParent(parent);
}

}  // namespace

void BuildOnlineArea(World& w) {
  using namespace kit;
  GameObject& canvas = Need(w, "Canvas");

  GameObject& controller = w.CreateObject("NetworkController");
  auto& net = controller.AddComponent<NetworkControllerScript>();
  GameObject& names = w.CreateObject("RandomNameGenerator");
  names.AddComponent<GenerateRandomName>();

  GameObject& hud = Rect(w, &canvas, "HUDPlayerNames", {0.02f, 0.84f, 0}, {0.4f, 0.98f, 0});
  GameObject& p1 = Rect(w, &hud, "playerName01", {0, 0.5f, 0}, {1, 1, 0});
  GameObject& p2 = Rect(w, &hud, "playerName02", {0, 0, 0}, {1, 0.5f, 0});
  net.HUDPlayerNames = &hud;
  net.playerName01 = &AddText(p1, "", 44, Color::Green(), TextAlign::Left);
  net.playerName02 = &AddText(p2, "", 44, Color::Red(), TextAlign::Left);
  hud.SetActive(false);

  GameObject& bk = Fill(w, &canvas, "BkLoadingIndicatorGame");
  AddImage(bk, Color{0, 0, 0, 0.6f});
  GameObject& loading = Box(w, &canvas, "loadingIndicatorGame", {0, -380, 0}, {600, 100, 0});
  AddText(loading, "Carregando...", 48);
  net.BkLoadingIndicatorGame = &bk;
  net.loadingIndicatorGame = &loading;
  bk.SetActive(false);
  loading.SetActive(false);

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

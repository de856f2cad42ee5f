/*
 * Keeps the online flags and player name, and carries out the exit from an online session: the
 * labels are hidden, the screen fades to black and the scene reloads. StartRaceScript calls in
 * here when a race is set up and when it ends. The score goes to the preference store, which is
 * separate from the scene objects that the reload replaces.
 */
#include "game/online/NetworkControllerScript.h"

#include <cctype>

#include "engine/GameObject.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/online/GenerateRandomName.h"

namespace g22 {

G22_REFLECT(NetworkControllerScript) {
  t.Op("amIOnline", &NetworkControllerScript::amIOnline);
  t.Op("NickName", &NetworkControllerScript::NickName);
  t.Op("OfflineHUDPlayerNames", &NetworkControllerScript::OfflineHUDPlayerNames);
  t.Op("OfflineRaceFinished", &NetworkControllerScript::OfflineRaceFinished);
  t.Op("SetNetScore", &NetworkControllerScript::SetNetScore);
  t.Op("DisconectFromOnlineGame", &NetworkControllerScript::DisconectFromOnlineGame);
  t.Field("onRoom", &NetworkControllerScript::onRoom);
  t.Field("RaceStarted", &NetworkControllerScript::RaceStarted);
  t.Field("username", &NetworkControllerScript::username);
  t.Field("HUDPlayerNames", &NetworkControllerScript::HUDPlayerNames);
  t.Field("playerName01", &NetworkControllerScript::playerName01);
  t.Field("playerName02", &NetworkControllerScript::playerName02);
  t.Field("imagBK", &NetworkControllerScript::imagBK);
  t.Field("imagBKGame", &NetworkControllerScript::imagBKGame);
  t.Field("loadingIndicatorGame", &NetworkControllerScript::loadingIndicatorGame);
  t.Field("BkLoadingIndicatorGame", &NetworkControllerScript::BkLoadingIndicatorGame);
  t.Field("RachaOfflineScript", &NetworkControllerScript::RachaOfflineScript);
  t.Field("pauseBT", &NetworkControllerScript::pauseBT);
}

namespace {

void Show(const ObjectRef& o, bool visible) {
  if (GameObject* g = o.Get()) g->SetActive(visible);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void NetworkControllerScript::Awake() { GetWorld().SetInstance(*this); }

void NetworkControllerScript::Start() {
  username = GetWorld().Store().GetString("_USERNAME");
  Show(HUDPlayerNames, false);
}

// The player's name is shown as stored, the opponent's in capitals. The nickname is drawn anew on
// each call, so calling this twice in one race would rename the opponent.
void NetworkControllerScript::OfflineHUDPlayerNames() {
  if (!RaceStarted) return;
  Show(HUDPlayerNames, true);
  if (Text* mine = playerName01.Get()) {
    mine->text = username;
    mine->color = Color::Green();
  }
  if (Text* theirs = playerName02.Get()) {
    auto* names = GetWorld().GetInstance<GenerateRandomName>();
    theirs->text = names != nullptr ? Upper(names->GenerateName()) : std::string();
    theirs->color = Color::Red();
  }
}

void NetworkControllerScript::OfflineRaceFinished(bool isWinner) {
  // StartRaceScript reports every race against the computer here; this check keeps an ordinary one
  // from storing a score and reloading the scene.
  if (!RaceStarted) return;
  SetNetScore(isWinner ? 100 : 25);
  DisconectFromOnlineGame();
}

void NetworkControllerScript::SetNetScore(int score) { GetWorld().Store().SetInt("_SCORE", score); }

void NetworkControllerScript::DisconectFromOnlineGame() {
  Show(HUDPlayerNames, false);
  // This image is only cleared; the fade that follows darkens a different one, imagBKGame.
  if (Image* img = imagBK.Get()) img->color = Color::Clear();
  Show(loadingIndicatorGame, true);
  Show(BkLoadingIndicatorGame, true);
  StartSequence(ShadeOffQuitOnline());
}

// Adds 0.01 of opacity every 0.02 s, so a clear image needs about 100 steps, or 2 s, before the
// scene reloads. A missing image counts as opaque: the reload then comes after the first wait, and
// the branch that writes the colour never meets a null pointer. The image is fetched again after
// each wait because it may have gone in the meantime.
Sequence NetworkControllerScript::ShadeOffQuitOnline() {
  for (;;) {
    co_await Wait(0.02f);
    Image* img = imagBKGame.Get();
    float alpha = img != nullptr ? img->color.a : 1.0f;
    if (alpha < 1.0f) {
      img->color = Color{0, 0, 0, alpha + 0.01f};
      continue;
    }
    GetWorld().ReloadScene();
    co_return;
  }
}

}  // namespace g22

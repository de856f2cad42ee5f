/*
 * Runs a street race from offer to payout and clears up after it. The player's car entering the
 * trigger zone opens the offer. Accepting it starts a fade sequence, which schedules the grid
 * set-up, which starts the countdown. From then on the same trigger counts laps until one entry
 * ends the race and pays the prize. An online result comes in by its own operation but shares the
 * result display and the clean-up. The race flags and lap number carry the state between these
 * steps, and the clean-up must run before the zone can offer another race.
 */
#include "game/race/StartRaceScript.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/online/NetworkControllerScript.h"
#include "game/shell/SFXScript.h"
#include "game/shop/BuyPartScript.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"

namespace g22 {

// The timed steps are scheduled with CallLater by these operation names, so renaming one means
// changing the string in both places.
G22_REFLECT(StartRaceScript) {
  t.Op("IWannaRacha", &StartRaceScript::IWannaRacha);
  t.Op("IDontWannaRacha", &StartRaceScript::IDontWannaRacha);
  t.Op("RaceFinished", &StartRaceScript::RaceFinished);
  t.Op("YouLoose", &StartRaceScript::YouLoose);
  t.Op("OnlineRaceFinished", &StartRaceScript::OnlineRaceFinished);
  t.Op("OrganizeCarsforRace", &StartRaceScript::OrganizeCarsforRace);
  t.Op("SetCounterDisabled", &StartRaceScript::SetCounterDisabled);
  t.Op("DisablePanelCounter", &StartRaceScript::DisablePanelCounter);
  t.Op("ExitOnlineGame", &StartRaceScript::ExitOnlineGame);
  t.Getter("Instace",
           [](const StartRaceScript& s) { return Ref<StartRaceScript>(s.GetWorld().GetInstance<StartRaceScript>()); });
  t.Field("numeroDeVoltas", &StartRaceScript::numeroDeVoltas);
  t.Field("loadingIndicator", &StartRaceScript::loadingIndicator);
  t.Field("BkLoadingIndicator", &StartRaceScript::BkLoadingIndicator);
  t.Field("imagBK", &StartRaceScript::imagBK);
  t.Field("panelRace", &StartRaceScript::panelRace);
  t.Field("Counter", &StartRaceScript::Counter);
  t.Field("counterText", &StartRaceScript::counterText);
  t.Field("moneyGot", &StartRaceScript::moneyGot);
  t.Field("carAIInventory", &StartRaceScript::carAIInventory);
  t.Field("MyOponent", &StartRaceScript::MyOponent);
  t.Field("pos01", &StartRaceScript::pos01);
  t.Field("pos02", &StartRaceScript::pos02);
  t.Field("lapVisor", &StartRaceScript::lapVisor);
  t.Field("lapCount", &StartRaceScript::lapCount);
  t.Field("prizeInfoText", &StartRaceScript::prizeInfoText);
  t.Field("oponentColor", &StartRaceScript::oponentColor);
  t.Field("pauseMenu", &StartRaceScript::pauseMenu);
  t.Field("raceStarted", &StartRaceScript::raceStarted);
  t.Field("lapNumber", &StartRaceScript::lapNumber);
  t.Field("counterTime", &StartRaceScript::counterTime);
  t.Field("circuitStart", &StartRaceScript::circuitStart);
  t.Field("raceAlreadyFinished", &StartRaceScript::raceAlreadyFinished);
  t.Field("playerFinished", &StartRaceScript::playerFinished);
}

namespace {

constexpr int kWinPrize = 8000;
constexpr int kLossPrize = 1000;
constexpr int kResultFontSize = 190;

// A reference that resolves to no object is skipped, so scene references may be left unset.
void Show(const ObjectRef& o, bool visible) {
  if (GameObject* g = o.Get()) g->SetActive(visible);
}

// Only clears the velocity; what holds the car on the grid is SetKinematic, called right after it.
void StopAndHold(GameObject* car) {
  if (car == nullptr) return;
  if (auto* body = car->GetComponent<RigidBody>()) body->velocity = Vec3{};
}

void SetKinematic(GameObject* car, bool kinematic) {
  if (car == nullptr) return;
  if (auto* body = car->GetComponent<RigidBody>()) body->kinematic = kinematic;
}

}  // namespace

// Draws 0 to 7 have their own case; 8, the last one the race draws, takes the default and gives
// white, as would any number out of range.
Color OpponentColor(int draw) {
  switch (draw) {
    case 0:
      return {0, 0, 1, 1};
    case 1:
      return {0.5f, 0.5f, 0.5f, 1};
    case 2:
      return {0, 1, 0, 1};
    case 3:
      return {0, 0, 0, 1};
    case 4:
      return {1, 0, 0, 1};
    case 5:
      return Color::Yellow();
    case 6:
      return {0, 1, 1, 1};
    case 7:
      return {1, 0, 1, 1};
    default:
      return {1, 1, 1, 1};
  }
}

// Looked up afresh on each call, so it follows a change of car. If the car choice exists but its
// car is not found, the result is null and the tag is not tried, so callers must check.
GameObject* StartRaceScript::PlayerCar() const {
  World& w = GetWorld();
  if (auto* choose = w.GetInstance<CarChoose>()) return w.Find(choose->carChoosed);
  // Without the car choice (a reduced scene) the first active car tagged as the player's stands in.
  return w.FindWithTag("Cars");
}

// Registers this component as the world's instance, then hides the race interface. The listed
// computer cars stay hidden for good: a race activates a copy of one of them.
void StartRaceScript::Start() {
  GetWorld().SetInstance(*this);
  Show(moneyGot, false);
  Show(lapVisor, false);
  lapNumber = 0;
  for (const ObjectRef& car : carAIInventory) Show(car, false);
  counterTime = 3;
  if (Image* img = imagBK.Get()) img->color = Color::Clear();
  Show(loadingIndicator, false);
  Show(BkLoadingIndicator, false);
  Show(panelRace, false);
  Show(Counter, false);
}

void StartRaceScript::SetLapText(const std::string& text) {
  if (Text* t = lapCount.Get()) t->text = text;
}

void StartRaceScript::SetPauseInteractable(bool interactable) {
  if (Button* b = pauseMenu.Get()) b->interactable = interactable;
}

// Before a race, an entry makes the offer and sets circuitStart, which blocks further entries
// until the car leaves. During a race each entry is a pass over the line. With three laps, passes
// one to three show "1/3", "2/3" and "Volta Final", and the fourth ends the race.
void StartRaceScript::OnTriggerEnter(GameObject& other) {
  if (!other.CompareTag("Cars") || circuitStart) return;
  // Back into the zone while the result is up (the car rolls on over the line): the race is over.
  if (raceStarted && playerFinished) return;
  World& w = GetWorld();
  w.LogLine(std::to_string(lapNumber));
  if (!raceStarted) {
    circuitStart = true;
    auto* net = w.GetInstance<NetworkControllerScript>();
    // In an online room no offer is shown, but the zone is still marked as entered and the money
    // is still saved.
    if (net == nullptr || !net->onRoom) Show(panelRace, true);
    if (auto* wallet = w.GetInstance<BuyPartScript>()) wallet->SaveMoney();
    return;
  }
  w.LogLine("Contador Voltas");
  // Compared before the increment, so the last lap is driven in full: reaching lap 3 of 3 does not
  // finish, the next pass does.
  if (lapNumber >= numeroDeVoltas) {
    w.LogLine("Fim Corrida");
    SetLapText("");
    playerFinished = true;
    RaceFinished();
    return;
  }
  w.LogLine("Contador Voltas Dentro");
  ++lapNumber;
  SetLapText(lapNumber == numeroDeVoltas ? std::string("Volta Final")
                                         : std::to_string(lapNumber) + "/" + std::to_string(numeroDeVoltas));
}

// In-race passes never set circuitStart, so leaving the zone on a lap does nothing here.
void StartRaceScript::OnTriggerExit(GameObject& other) {
  if (!other.CompareTag("Cars") || !circuitStart) return;
  circuitStart = false;
  Show(panelRace, false);
}

// circuitStart stays set, so the offer does not return until the car has left the zone and come
// back.
void StartRaceScript::IDontWannaRacha() { Show(panelRace, false); }

void StartRaceScript::IWannaRacha() {
  Show(panelRace, false);
  Show(loadingIndicator, true);
  Show(BkLoadingIndicator, true);
  StartSequence(SetFadeEffect());
}

// Darkens the screen by 0.01 every 0.02 s, so a clear image takes about a hundred steps, at least
// two seconds. The grid is set up one second after full black.
Sequence StartRaceScript::SetFadeEffect() {
  for (;;) {
    co_await Wait(0.02f);
    Image* img = imagBK.Get();
    // A missing image counts as fully black, so the branch that writes to it is not entered and
    // the race still goes ahead.
    float alpha = img != nullptr ? img->color.a : 1.0f;
    if (alpha < 1.0f) {
      img->color = Color{0, 0, 0, alpha + 0.01f};
      continue;
    }
    if (img != nullptr) img->color = Color::Black();
    CallLater("OrganizeCarsforRace", 1.0f);
    co_return;
  }
}

// Runs while the screen is black: places both cars, holds them, matches the opponent to the player
// and starts the countdown. Without a computer car to copy, the race goes on with the player
// alone.
void StartRaceScript::OrganizeCarsforRace() {
  World& w = GetWorld();
  MyOponent = ObjectRef();
  raceStarted = true;
  raceAlreadyFinished = false;
  playerFinished = false;
  Show(lapVisor, true);
  SetLapText("1/3");

  GameObject* copy = nullptr;
  if (!carAIInventory.empty()) {
    // The upper bound has to be exclusive, as the draw is used directly as an index.
    int draw = w.Rng().Range(0, static_cast<int>(carAIInventory.size()));
    if (GameObject* original = carAIInventory[static_cast<size_t>(draw)].Get()) {
      copy = w.Instantiate(*original);
      if (copy != nullptr) copy->SetActive(true);
    }
  }
  GameObject* player = PlayerCar();
  if (player != nullptr && pos01) {
    player->SetWorldPosition(pos01->WorldPosition());
    player->SetWorldRotation(pos01->WorldRotation());
  }
  if (copy != nullptr && pos02) copy->SetWorldPosition(pos02->WorldPosition());

  Show(panelRace, false);
  Show(loadingIndicator, false);
  Show(BkLoadingIndicator, false);
  Show(Counter, true);

  // Speed from the street is cleared before the hold, so that it is not left on the body when the
  // countdown releases the cars.
  StopAndHold(player);
  StopAndHold(copy);
  SetKinematic(player, true);
  SetKinematic(copy, true);
  MyOponent = copy;

  auto* mine = player != nullptr ? player->GetComponent<VehicleController>() : nullptr;
  auto* theirs = copy != nullptr ? copy->GetComponent<VehicleController>() : nullptr;
  if (mine != nullptr && theirs != nullptr) {
    // The opponent has the player's torque but a top speed 15 lower: against a car set to 200 it
    // gets 185.
    theirs->maxSpeed = mine->maxSpeed - 15.0f;
    theirs->engineTorque = mine->engineTorque;
  }
  int paint = w.Rng().Range(0, 9);
  if (oponentColor != nullptr) oponentColor->color = OpponentColor(paint);

  if (auto* net = w.GetInstance<NetworkControllerScript>()) net->OfflineHUDPlayerNames();
  // The black is lifted only now, with the cars already in place, so the move is not seen.
  if (Image* img = imagBK.Get()) img->color = Color::Clear();
  StartSequence(Timer());
}

// Ticks once a second. From 3 it shows 3, 2 and 1, and the fourth tick shows the start text and
// releases both cars. The pause button is disabled from the first tick until DisablePanelCounter
// enables it again.
Sequence StartRaceScript::Timer() {
  for (;;) {
    co_await Wait(1.0f);
    SetPauseInteractable(false);
    World& w = GetWorld();
    if (counterTime >= 1) {
      if (Text* t = counterText.Get()) t->text = std::to_string(counterTime);
      --counterTime;
      if (auto* sfx = w.GetInstance<SFXScript>()) sfx->NumbersBip();
      continue;
    }
    if (Text* t = counterText.Get()) t->text = "Já !";
    if (auto* sfx = w.GetInstance<SFXScript>()) sfx->StartBip();
    SetKinematic(PlayerCar(), false);
    SetKinematic(MyOponent.Get(), false);
    CallLater("SetCounterDisabled", 0.5f);
    co_return;
  }
}

void StartRaceScript::SetCounterDisabled() {
  if (Text* t = counterText.Get()) t->text = "";
  // Rearmed here because the countdown left it at 0; a new one would otherwise go straight to the
  // start text.
  counterTime = 3;
  Show(Counter, false);
}

void StartRaceScript::ShowResult(bool isWinner) {
  if (Text* t = counterText.Get()) {
    t->color = isWinner ? Color::Green() : Color::Red();
    t->fontSize = kResultFontSize;
    t->text = isWinner ? "Voce Ganhou" : "Voce Perdeu";
  }
  Show(prizeInfoText, true);
  if (GameObject* prize = prizeInfoText.Get()) {
    // The amounts shown are written out separately from kWinPrize and kLossPrize, so a change of
    // prize must be made in both.
    if (auto* line = prize->GetComponentInChildren<Text>(true)) line->text = isWinner ? "+ $8000" : "+ $1000";
  }
  if (auto* wallet = GetWorld().GetInstance<BuyPartScript>()) wallet->GetMoreMoney(isWinner ? kWinPrize : kLossPrize);
  Show(moneyGot, true);
}

// The player wins unless raceAlreadyFinished was set first, which YouLoose does. The flag is read
// before it is set; in the other order the player would always lose.
void StartRaceScript::RaceFinished() {
  GetWorld().LogLine("Race Finished 2");
  Show(Counter, true);
  bool isWinner = !raceAlreadyFinished;
  raceAlreadyFinished = true;
  ShowResult(isWinner);
  if (auto* net = GetWorld().GetInstance<NetworkControllerScript>()) net->OfflineRaceFinished(isWinner);
  CallLater("DisablePanelCounter", 1.3f);
}

void StartRaceScript::YouLoose() { raceAlreadyFinished = true; }

// Shared end of offline and online races, 1.3 s after the result. Until it clears raceStarted and
// playerFinished, entries into the zone are ignored. It also destroys the copied opponent, since
// each race makes a new one.
void StartRaceScript::DisablePanelCounter() {
  Show(Counter, false);
  raceAlreadyFinished = false;
  playerFinished = false;
  circuitStart = false;
  raceStarted = false;
  Show(lapVisor, false);
  lapNumber = 0;
  counterTime = 3;
  if (Text* t = counterText.Get()) t->text = "";
  Show(prizeInfoText, false);
  Show(moneyGot, false);
  if (GameObject* opponent = MyOponent.Get()) GetWorld().Destroy(opponent);
  SetPauseInteractable(true);
}

// The caller decides the winner here, so raceAlreadyFinished is not consulted. The score sent is
// 100 or 25, apart from the money, and the room is left at 3 s, after the clean-up at 1.3 s.
void StartRaceScript::OnlineRaceFinished(bool isWinner) {
  World& w = GetWorld();
  w.LogLine(isWinner ? "Passou aquiiiii ganhador" : "Passou aquiiiii looseeeer");
  Show(Counter, true);
  ShowResult(isWinner);
  if (auto* net = w.GetInstance<NetworkControllerScript>()) net->SetNetScore(isWinner ? 100 : 25);
  CallLater("DisablePanelCounter", 1.3f);
  CallLater("ExitOnlineGame", 3.0f);
}

void StartRaceScript::ExitOnlineGame() {
  if (auto* net = GetWorld().GetInstance<NetworkControllerScript>()) net->DisconectFromOnlineGame();
}

}  // namespace g22

/*
 * Refreshes the driving display each frame from the car the player drives now: first speed, gear
 * and nitro, then the race panel, then the map marker. The race part is a small state machine over
 * racing_ and finishSeen_, which times laps from the race script's pass count and shows the lap
 * times after the finish. Who is ahead comes from projecting both cars onto the circuit's closed
 * line and adding up their movement along it, so the order stays right across the start line.
 */
#include "game/race/DrivingHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/race/StartRaceScript.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"

namespace g22 {

namespace {

constexpr float kAheadHold = 0.4f;      // seconds the order must hold before the display changes
constexpr float kLapTimesShown = 8.0f;  // the lap times stay this long after the finish
const Color kGreen{0.45f, 1.0f, 0.45f, 1};
const Color kRed{1.0f, 0.35f, 0.3f, 1};

// Writes only on a change, so callers may pass the same text every frame; an unset reference is
// ignored.
void SetText(const Ref<Text>& t, const std::string& s) {
  if (Text* text = t.Get(); text != nullptr && text->text != s) text->text = s;
}

void Show(const ObjectRef& o, bool shown) {
  if (GameObject* g = o.Get(); g != nullptr && g->ActiveSelf() != shown) g->SetActive(shown);
}

float FlatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The match is exact, accents included; other counter text is placed as a countdown.
bool IsResult(const std::string& text) { return text == "Voce Ganhou" || text == "Voce Perdeu"; }

}  // namespace

G22_REFLECT(DrivingHud) {
  t.Field("speedText", &DrivingHud::speedText);
  t.Field("gearText", &DrivingHud::gearText);
  t.Field("nitroText", &DrivingHud::nitroText);
  t.Field("racePanel", &DrivingHud::racePanel);
  t.Field("lapTimeText", &DrivingHud::lapTimeText);
  t.Field("aheadText", &DrivingHud::aheadText);
  t.Field("lapTimesPanel", &DrivingHud::lapTimesPanel);
  t.Field("lapTimeLines", &DrivingHud::lapTimeLines);
  t.Field("lapTimes", &DrivingHud::lapTimes);
  t.Field("lapClock", &DrivingHud::lapClock);
  t.Field("playerAhead", &DrivingHud::playerAhead);
  t.Field("mapPlayer", &DrivingHud::mapPlayer);
}

// The modulo joins the last point back to the first, so the closing stretch counts too. Height is
// ignored.
float DrivingHud::CircuitLength(const std::vector<Vec3>& circuit) {
  float length = 0;
  for (size_t i = 0; i < circuit.size(); ++i) length += FlatDistance(circuit[i], circuit[(i + 1) % circuit.size()]);
  return length;
}

// Projects p onto each segment and returns the distance from the first point to the nearest
// projection. On a square (0,0), (10,0), (10,10), (0,10) in x and z, the point (12,4) is nearest
// to the second side at t = 0.4, giving 10 + 4 = 14.
float DrivingHud::CircuitDistance(const std::vector<Vec3>& circuit, Vec3 p) {
  float best = std::numeric_limits<float>::max(), at = 0, start = 0;
  for (size_t i = 0; i < circuit.size(); ++i) {
    const Vec3 a = circuit[i], b = circuit[(i + 1) % circuit.size()];
    const float len = FlatDistance(a, b);
    float t = 0;
    // Repeated points make a segment of no length; t stays 0 there instead of dividing by zero.
    if (len > 1e-4f) t = std::clamp(((p.x - a.x) * (b.x - a.x) + (p.z - a.z) * (b.z - a.z)) / (len * len), 0.0f, 1.0f);
    const Vec3 q{a.x + (b.x - a.x) * t, 0, a.z + (b.z - a.z) * t};
    const float d = FlatDistance(p, q);
    if (d < best) {
      best = d;
      at = start + t * len;
    }
    start += len;
  }
  return at;
}

std::string DrivingHud::LapTimeText(float seconds) {
  // Rounding to tenths comes before the split into minutes and seconds, so 59.96 becomes 600
  // tenths and reads 1:00.0, not 0:60.0.
  const int tenths = static_cast<int>(std::lround(std::max(seconds, 0.0f) * 10.0f));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return buf;
}

void DrivingHud::Update() {
  World& w = GetWorld();
  GameObject* car = nullptr;
  // The car the player drives now: an online race's own car once it is there, else the current car.
  if (VehicleController* v = VehicleCustomization::ActivePlayerVehicle(w); v && v->Object().ActiveInHierarchy())
    car = &v->Object();
  else if (auto* choose = w.GetInstance<CarChoose>())
    car = w.Find(choose->carChoosed);
  if (car == nullptr) return;
  ShowCar(car);
  FollowRace(car);
  MoveMapMarker(car);
}

void DrivingHud::ShowCar(GameObject* car) {
  const auto* v = car->GetComponent<VehicleController>();
  if (v == nullptr) return;
  SetText(speedText, std::to_string(static_cast<int>(std::lround(v->speedKmh))) + " km/h");
  SetText(gearText, v->currentGear < 0 ? std::string("Marcha Ré") : "Marcha " + std::to_string(v->currentGear));
  const float left = v->useNitrous ? std::clamp(v->nitrousAmount, 0.0f, 100.0f) : 0.0f;
  SetText(nitroText,
          v->useNitrous ? "Nitro " + std::to_string(static_cast<int>(left)) + "%" : std::string("Sem nitro"));
  if (UiRect* bar = nitroBar.Get()) bar->sizeDelta.x = nitroBarWidth * left / 100.0f;
}

// Adds the movement since the last call to tracked, taking the shorter way round. On a 100 m
// circuit, going from 98 to 3 gives -95, corrected to +5, so the total keeps growing over laps.
// This holds only while a car moves less than half the circuit between calls.
float DrivingHud::Progress(float& tracked, float& lastDistance, Vec3 p) {
  const float length = CircuitLength(circuit);
  const float d = CircuitDistance(circuit, p);
  float delta = d - lastDistance;
  if (delta > length / 2) delta -= length;
  if (delta < -length / 2) delta += length;
  tracked += delta;
  lastDistance = d;
  return tracked;
}

void DrivingHud::FollowRace(GameObject* car) {
  World& w = GetWorld();
  auto* race = w.GetInstance<StartRaceScript>();
  if (race == nullptr) return;
  const float dt = w.DeltaTime();

  if (Image* box = lapBox.Get()) {
    const Text* count = race->lapCount.Get();
    box->color = count != nullptr && count->text.empty() ? Color::Clear() : lapBoxColor;
  }
  if (UiRect* r = resultText.Get()) {
    const Text* t = race->counterText.Get();
    r->anchoredPosition = t != nullptr && IsResult(t->text) ? resultPlace : countdownPlace;
  }

  const auto* body = car->GetComponent<RigidBody>();
  // A kinematic body is held in place, so the race display waits until the car is released.
  const bool free = body != nullptr && !body->kinematic;
  GameObject* opponent = race->MyOponent.Get();
  if (!racing_ && race->raceStarted && free && !race->playerFinished) {
    racing_ = true;
    finishSeen_ = false;
    lapTimes.clear();
    lapClock = 0;
    passesSeen_ = race->lapNumber;
    const float length = CircuitLength(circuit);
    auto start = [&](float& tracked, float& last, Vec3 p) {
      // A car waiting behind the start line projects near the circuit's end. At 97 of 100 m it
      // starts at -3, behind a rival at 2, rather than almost a lap ahead.
      last = CircuitDistance(circuit, p);
      tracked = last > length / 2 ? last - length : last;
    };
    start(playerProgress_, playerLast_, car->WorldPosition());
    // With no opponent both start from the player's place, and the tie counts as the player ahead.
    start(opponentProgress_, opponentLast_, opponent ? opponent->WorldPosition() : car->WorldPosition());
    playerAhead = playerProgress_ >= opponentProgress_;
    Show(lapTimesPanel, false);
  }
  if (racing_ && !finishSeen_) {
    lapClock += dt;
    // The first pass crosses the start line: the run to it belongs to the first lap.
    if (race->lapNumber > passesSeen_) {
      if (race->lapNumber >= 2) {
        lapTimes.push_back(lapClock);
        lapClock = 0;
      }
      passesSeen_ = race->lapNumber;
    }
    if (race->playerFinished) {
      lapTimes.push_back(lapClock);
      finishSeen_ = true;
      float total = 0;
      for (size_t i = 0; i < lapTimeLines.size(); ++i) {
        if (i < lapTimes.size()) {
          total += lapTimes[i];
          SetText(lapTimeLines[i], "Volta " + std::to_string(i + 1) + ": " + LapTimeText(lapTimes[i]));
        } else if (i == lapTimeLines.size() - 1) {
          // The total takes the last line when the laps leave it free: two laps on four lines fill
          // the first two, blank the third and put the total in the fourth.
          SetText(lapTimeLines[i], "Total: " + LapTimeText(total));
        } else {
          SetText(lapTimeLines[i], "");
        }
      }
      Show(lapTimesPanel, true);
      // From here the lap clock is reused to time the panel. It starts counting again once
      // raceStarted goes false, so the eight seconds run from then.
      lapClock = 0;
    }
  }
  if (racing_ && !race->raceStarted) racing_ = false;
  if (finishSeen_ && !racing_) {
    lapClock += dt;  // counts how long the lap times have been up
    if (lapClock > kLapTimesShown) {
      finishSeen_ = false;
      Show(lapTimesPanel, false);
    }
  }

  const bool driving = racing_ && !finishSeen_;
  Show(racePanel, driving);
  if (!driving) return;
  Progress(playerProgress_, playerLast_, car->WorldPosition());
  if (opponent != nullptr) Progress(opponentProgress_, opponentLast_, opponent->WorldPosition());
  // Once raceAlreadyFinished is set while the player still drives, the opponent counts as ahead
  // whatever the distances say.
  const bool ahead = race->raceAlreadyFinished ? false : playerProgress_ >= opponentProgress_;
  // The time builds up only while the order differs from the one shown; a single frame of
  // agreement resets it, so cars side by side don't make the text flicker.
  aheadFor_ = ahead == playerAhead ? 0.0f : aheadFor_ + dt;
  if (aheadFor_ > kAheadHold) {
    playerAhead = ahead;
    aheadFor_ = 0;
  }
  // The running lap is one more than those timed, capped at the race's lap count, which is taken
  // as at least 1.
  const int lap = std::min(static_cast<int>(lapTimes.size()) + 1, std::max(race->numeroDeVoltas, 1));
  SetText(lapTimeText, "Volta " + std::to_string(lap) + "   " + LapTimeText(lapClock));
  SetText(aheadText, playerAhead ? "Você está na frente" : "Adversário na frente");
  if (Text* t = aheadText.Get()) t->color = playerAhead ? kGreen : kRed;
}

void DrivingHud::MoveMapMarker(GameObject* car) {
  UiRect* marker = mapPlayer.Get();
  UiRect* panel = mapPanel.Get();
  if (marker == nullptr || panel == nullptr) return;
  const UiRect::Box box = panel->CanvasBox();
  const Vec3 p = car->WorldPosition();
  const float spanX = mapWorldMax.x - mapWorldMin.x, spanZ = mapWorldMax.z - mapWorldMin.z;
  if (spanX <= 0 || spanZ <= 0) return;
  const float u = std::clamp((p.x - mapWorldMin.x) / spanX, 0.0f, 1.0f);
  const float v = std::clamp((p.z - mapWorldMin.z) / spanZ, 0.0f, 1.0f);
  // Offsets are measured from the panel's middle: u = 0.75 on a box 200 wide gives 50. The clamp
  // above keeps the marker at the edge when the car leaves the mapped area.
  marker->anchoredPosition = {(u - 0.5f) * box.w, (v - 0.5f) * box.h, 0};
}

}  // namespace g22

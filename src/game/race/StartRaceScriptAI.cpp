/*
 * Runs the computer car's side of a race from the trigger on its lap detector. SetScript hangs a
 * tracker on the detector, and enabling the tracker takes the root object as the car and starts
 * the count. Entries into the race zone then add laps until RaceFinished flags the result on the
 * race controller, and ReturnCarToNormalStage clears the car away by timer.
 */
#include "game/race/StartRaceScriptAI.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/race/StartRaceScript.h"
#include "physics/AIDriver.h"
#include "physics/Colliders.h"

namespace g22 {

G22_REFLECT(StartRaceScriptAI) {
  t.Op("RaceFinished", &StartRaceScriptAI::RaceFinished);
  t.Op("ReturnCarToNormalStage", &StartRaceScriptAI::ReturnCarToNormalStage);
  t.Getter("Instance", [](const StartRaceScriptAI& s) {
    return Ref<StartRaceScriptAI>(s.GetWorld().GetInstance<StartRaceScriptAI>());
  });
  t.Field("numeroDeVoltas", &StartRaceScriptAI::numeroDeVoltas);
  t.Field("rachaZone", &StartRaceScriptAI::rachaZone);
  t.Field("lapRace", &StartRaceScriptAI::lapRace);
  t.Field("raceStarted", &StartRaceScriptAI::raceStarted);
  t.Field("carRaceAI", &StartRaceScriptAI::carRaceAI);
}

G22_REFLECT(AddRaceScriptToCollider) {
  t.Op("SetScript", &AddRaceScriptToCollider::SetScript);
  t.Field("tempCollider", &AddRaceScriptToCollider::tempCollider);
}

namespace {
constexpr float kRacingDrag = 0.05f;
constexpr float kCoastingDrag = 1.5f;
}  // namespace

void StartRaceScriptAI::Awake() { GetWorld().SetInstance(*this); }

void StartRaceScriptAI::SetDrag(float drag) {
  if (GameObject* car = carRaceAI.Get()) {
    if (auto* body = car->GetComponent<RigidBody>()) body->drag = drag;
  }
}

void StartRaceScriptAI::ResetDriver() {
  if (GameObject* car = carRaceAI.Get()) {
    if (auto* driver = car->GetComponentInChildren<AIDriver>(true)) driver->ResetProgress();
  }
}

void StartRaceScriptAI::OnEnable() {
  carRaceAI = &Object().Root();
  lapRace = 1;
  raceStarted = true;
  SetDrag(kRacingDrag);
  ResetDriver();
}

void StartRaceScriptAI::OnTriggerEnter(GameObject& other) {
  if (!other.CompareTag("zona_racha") || !raceStarted) return;
  World& w = GetWorld();
  w.LogLine(other.Name());
  // The test comes before the increment, so with numeroDeVoltas at 3 the first three entries raise
  // lapRace from 1 to 4 and the fourth entry ends the race.
  if (numeroDeVoltas < lapRace) {
    // Cleared first so that entries during the three seconds of coasting are neither counted nor
    // reported again.
    raceStarted = false;
    RaceFinished();
    return;
  }
  w.LogLine("lapRaceAI: " + std::to_string(lapRace));
  ++lapRace;
}

void StartRaceScriptAI::RaceFinished() {
  GetWorld().LogLine("Carro B finalizou a prova");
  if (GameObject* zone = rachaZone.Get()) {
    if (auto* race = zone->GetComponent<StartRaceScript>()) race->raceAlreadyFinished = true;
  }
  SetDrag(kCoastingDrag);
  // The higher drag slows the car for these three seconds before it is reset and removed.
  CallLater("ReturnCarToNormalStage", 3.0f);
}

void StartRaceScriptAI::ReturnCarToNormalStage() {
  SetDrag(kRacingDrag);
  raceStarted = true;
  lapRace = 1;
  ResetDriver();
  if (GameObject* car = carRaceAI.Get()) GetWorld().Destroy(car, 0.3f);
}

// SetScript looks for the detector only once per call, so it must exist by the time this
// one-second delay ends.
void AddRaceScriptToCollider::OnEnable() { CallLater("SetScript", 1.0f); }

void AddRaceScriptToCollider::SetScript() {
  World& w = GetWorld();
  GameObject* detector = w.FindWithTag("LapDetector");
  tempCollider = detector;
  if (detector == nullptr) return;
  // A tracker made here counts with the race controller's lap count and reports to it; without a race
  // controller it keeps the bare defaults.
  auto attach = [&w](GameObject& o) {
    auto& tracker = o.AddComponent<StartRaceScriptAI>();
    if (auto* race = w.GetInstance<StartRaceScript>()) {
      tracker.numeroDeVoltas = race->numeroDeVoltas;
      tracker.rachaZone = &race->Object();
    }
  };
  attach(*detector);
  w.LogLine(detector->Name());
  // A spawned copy carries the same name with this suffix and needs a tracker of its own.
  if (GameObject* clone = w.Find(detector->Name() + "(Clone)")) attach(*clone);
}

}  // namespace g22

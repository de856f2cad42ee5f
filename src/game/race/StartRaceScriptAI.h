// Counts the laps of the computer car on its lap detector and tells the race controller when it has finished.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace g22 {

class GameObject;

class StartRaceScriptAI : public Component {
  G22_COMPONENT(StartRaceScriptAI)
  int numeroDeVoltas = 0;
  ObjectRef rachaZone;  // carries the race controller
  int lapRace = 1;
  bool raceStarted = false;
  ObjectRef carRaceAI;  // the whole opponent car above the detector

  void RaceFinished();
  void ReturnCarToNormalStage();  // scheduled by name

  void Awake() override;
  void OnEnable() override;
  void OnTriggerEnter(GameObject& other) override;

 private:
  void SetDrag(float drag);
  void ResetDriver();
};

// Attaches a lap tracker to the opponent's lap detector at run time.
class AddRaceScriptToCollider : public Component {
  G22_COMPONENT(AddRaceScriptToCollider)
  ObjectRef tempCollider;

  void SetScript();  // scheduled by name

  void OnEnable() override;
};

}  // namespace g22

/*
 * Switches an animator between named states and answers parameter lookups, where an unset name
 * gives a default and is not added to the maps.
 */
#include "engine/Animator.h"

#include "engine/World.h"

namespace g22 {

G22_REFLECT(Animator) {
  t.Field("state", &Animator::state);
  t.Op("Play", &Animator::Play);
  t.Op("GetParameter", &Animator::Parameter);
}

void Animator::Play(const std::string& name) {
  // With no states registered any name is accepted; otherwise an unknown one is logged and the
  // current state stays.
  if (!states_.empty() && !HasState(name)) {
    GetWorld().LogLine("Animator on " + Object().Name() + ": no state " + name);
    return;
  }
  state = name;
  // Replaying the current state restarts its time too. Both fields are set before listeners are
  // told.
  stateStartTime = GetWorld().RealTime();
  Changed();
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

int Animator::GetInteger(const std::string& name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

Value Animator::Parameter(const std::string& name) const {
  // Bools come first, so a name set as both kinds reads as its bool.
  if (auto it = bools_.find(name); it != bools_.end()) return Value::Bool(it->second);
  if (auto it = ints_.find(name); it != ints_.end()) return Value::Int(it->second);
  return {};
}

}  // namespace g22

// The headless animation state machine: named states, bool and integer parameters, the state being played.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/Component.h"

namespace g22 {

class Animator : public Component {
  G22_COMPONENT(Animator)
  std::string state;          // the state being played
  double stateStartTime = 0;  // real time at which it began, for the front end's transitions
  // Told after every change of state or parameter, so a view can follow within the same frame.
  std::function<void()> onChange;

  void AddState(const std::string& name) { states_.insert(name); }
  bool HasState(const std::string& name) const { return states_.count(name) > 0; }
  void Play(const std::string& name);
  void SetBool(const std::string& name, bool v) {
    bools_[name] = v;
    Changed();
  }
  bool GetBool(const std::string& name) const;
  void SetInteger(const std::string& name, int v) {
    ints_[name] = v;
    Changed();
  }
  int GetInteger(const std::string& name) const;
  bool HasParameter(const std::string& name) const { return bools_.count(name) || ints_.count(name); }
  // A parameter as the console reads it: bool, int, or none.
  Value Parameter(const std::string& name) const;

 private:
  void Changed() {
    if (onChange) onChange();
  }
  std::unordered_set<std::string> states_;
  std::unordered_map<std::string, bool> bools_;
  std::unordered_map<std::string, int> ints_;
};

}  // namespace g22

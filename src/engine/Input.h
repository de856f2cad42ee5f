// The input state a frame sees: named axes, keys, mouse buttons, pointer and cursor lock; fed by the front end or the
// console.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/Math.h"

namespace g22 {

class Input {
 public:
  // Key names are case-insensitive: "w", "a", "s", "d", "up", "down", "left", "right", "escape", "space",
  // "shift", "n", "f1", ... ("uparrow", "leftarrow", "leftshift" and the like are accepted too).
  static std::string CanonicalKey(std::string_view name);

  void SetKey(std::string_view name, bool down);
  bool GetKey(std::string_view name) const { return held_.count(CanonicalKey(name)) > 0; }
  bool GetKeyDown(std::string_view name) const { return wentDown_.count(CanonicalKey(name)) > 0; }
  bool GetKeyUp(std::string_view name) const { return wentUp_.count(CanonicalKey(name)) > 0; }

  void SetAxis(std::string_view name, float value) { axes_[std::string(name)] = value; }
  float GetAxis(std::string_view name) const;

  void SetMouseButton(int button, bool down);
  bool GetMouseButton(int button) const { return button >= 0 && button < 3 && mouseHeld_[button]; }
  bool GetMouseButtonDown(int button) const { return button >= 0 && button < 3 && mouseDown_[button]; }
  bool GetMouseButtonUp(int button) const { return button >= 0 && button < 3 && mouseUp_[button]; }

  // Pointer in screen pixels, origin at the bottom-left corner.
  void SetPointer(Vec3 p) { pointer_ = p; }
  Vec3 Pointer() const { return pointer_; }
  void SetScreenSize(float w, float h) {
    screenW_ = w;
    screenH_ = h;
  }
  float ScreenWidth() const { return screenW_; }
  float ScreenHeight() const { return screenH_; }

  bool CursorLocked() const { return cursorLocked_; }
  void SetCursorLocked(bool locked) { cursorLocked_ = locked; }

  // Named actions of the player that are not a key of the game's own ("Pause", "Quit"): the front end reports
  // them as the platform has them (Escape, a pad's Start, the window closing, a phone's back button) and the
  // game binds each to what it does.
  void BindAction(std::string name, std::function<void()> fn) { actions_[std::move(name)] = std::move(fn); }
  // Runs what is bound to the action; false when nothing is.
  bool TriggerAction(const std::string& name) {
    auto it = actions_.find(name);
    if (it == actions_.end() || !it->second) return false;
    it->second();
    return true;
  }

  // Clears what happened "this frame"; the world calls it at the end of every frame.
  void EndFrame();

 private:
  std::unordered_set<std::string> held_, wentDown_, wentUp_;
  std::unordered_map<std::string, float> axes_;
  std::unordered_map<std::string, std::function<void()>> actions_;
  bool mouseHeld_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
  Vec3 pointer_;
  float screenW_ = 1280, screenH_ = 720;
  bool cursorLocked_ = false;
};

}  // namespace g22

/*
 * Turns key, button and axis changes into the state that game code polls each frame. The key and
 * button setters compare the new state with the held one and record a press or release only when
 * it changes, so a repeated "down" causes no second press. EndFrame drops those one-frame marks
 * but leaves held keys, held buttons and axis values standing.
 */
#include "engine/Input.h"

namespace g22 {

std::string Input::CanonicalKey(std::string_view name) {
  std::string k(name);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char holds for bytes above 0x7F.
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::unordered_map<std::string, std::string> kAliases = {
      {"uparrow", "up"},      {"downarrow", "down"},    {"leftarrow", "left"},   {"rightarrow", "right"},
      {"leftshift", "shift"}, {"rightshift", "shift"},  {"esc", "escape"},       {"spacebar", "space"},
      {"return", "enter"},    {"keypadenter", "enter"}, {"leftcontrol", "ctrl"}, {"control", "ctrl"},
  };
  auto it = kAliases.find(k);
  return it == kAliases.end() ? k : it->second;
}

void Input::SetKey(std::string_view name, bool down) {
  std::string k = CanonicalKey(name);
  bool was = held_.count(k) > 0;
  if (down && !was) {
    held_.insert(k);
    wentDown_.insert(k);
  } else if (!down && was) {
    held_.erase(k);
    wentUp_.insert(k);
  }
}

float Input::GetAxis(std::string_view name) const {
  auto it = axes_.find(std::string(name));
  float v = it == axes_.end() ? 0.0f : it->second;
  // The movement axes also follow the arrow keys and W/A/S/D, as a keyboard player expects.
  if (name == "Horizontal") {
    if (GetKey("right") || GetKey("d")) v += 1.0f;
    if (GetKey("left") || GetKey("a")) v -= 1.0f;
  } else if (name == "Vertical") {
    if (GetKey("up") || GetKey("w")) v += 1.0f;
    if (GetKey("down") || GetKey("s")) v -= 1.0f;
  } else {
    return v;
  }
  // Stored value and keys add up before the clamp: an axis at 0.5 with "d" held makes 1.5 and
  // returns 1, while "a" and "d" together cancel out.
  return std::clamp(v, -1.0f, 1.0f);
}

void Input::SetMouseButton(int button, bool down) {
  if (button < 0 || button >= 3) return;
  if (down && !mouseHeld_[button]) mouseDown_[button] = true;
  if (!down && mouseHeld_[button]) mouseUp_[button] = true;
  mouseHeld_[button] = down;
}

void Input::EndFrame() {
  wentDown_.clear();
  wentUp_.clear();
  for (int i = 0; i < 3; ++i) mouseDown_[i] = mouseUp_[i] = false;
}

}  // namespace g22

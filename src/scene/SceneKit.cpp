/*
 * Builds UI objects in code, each helper returning a reference that the caller can adjust further.
 * Box and Fill only choose anchors for Rect, and AddButton puts an image, a click listener and a
 * text child on a Box. Need instead looks up an object that already exists.
 */
#include "scene/SceneKit.h"

#include <cstdio>
#include <cstdlib>

namespace g22::kit {

GameObject& Rect(World& w, GameObject* parent, std::string name, Vec3 anchorMin, Vec3 anchorMax, Vec3 position,
                 Vec3 size, Vec3 pivot) {
  GameObject& o = w.CreateObject(std::move(name), parent);
  auto& r = o.AddComponent<UiRect>();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.anchoredPosition = position;
  r.sizeDelta = size;
  r.pivot = pivot;
  return o;
}

GameObject& Box(World& w, GameObject* parent, std::string name, Vec3 position, Vec3 size) {
  // Both anchors meet at the parent's middle and span nothing, so the size alone counts: {200, 80}
  // gives 200 by 80 units whatever the parent's size.
  return Rect(w, parent, std::move(name), {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, position, size);
}

GameObject& Fill(World& w, GameObject* parent, std::string name) {
  return Rect(w, parent, std::move(name), {0, 0, 0}, {1, 1, 0});
}

Text& AddText(GameObject& o, std::string text, int fontSize, Color color, TextAlign align) {
  auto& t = o.AddComponent<Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = color;
  t.align = align;
  return t;
}

Image& AddImage(GameObject& o, Color color, std::string sprite) {
  auto& i = o.AddComponent<Image>();
  i.color = color;
  i.sprite = std::move(sprite);
  return i;
}

Button& AddButton(World& w, GameObject* parent, std::string name, std::string label, Vec3 position, Vec3 size,
                  Component* target, std::string operation, Value argument) {
  GameObject& o = Box(w, parent, std::move(name), position, size);
  AddImage(o, Color{0.12f, 0.14f, 0.2f, 0.92f}, "button");
  auto& b = o.AddComponent<Button>();
  // Without a target or an operation the button is still built, just with no listener.
  if (target != nullptr && !operation.empty()) b.AddListener(*target, std::move(operation), std::move(argument));
  if (!label.empty()) {
    GameObject& t = Fill(w, &o, "Text");
    AddText(t, std::move(label), 34);
  }
  return b;
}

GameObject& Need(World& w, std::string_view name) {
  GameObject* o = w.FindAny(name);
  if (o == nullptr) {
    // Logged first, because the abort ends the process; callers therefore need no null check.
    w.LogLine("scene: object '" + std::string(name) + "' is missing");
    std::abort();
  }
  return *o;
}

}  // namespace g22::kit

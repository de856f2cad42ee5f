// Small helpers for building the scene in code: UI rectangles, texts, images, buttons, boxes.
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22::kit {

// A UI object with a rectangle: anchors (0..1 of the parent), pivot, position and size in canvas units.
GameObject& Rect(World& w, GameObject* parent, std::string name, Vec3 anchorMin, Vec3 anchorMax, Vec3 position = {},
                 Vec3 size = {}, Vec3 pivot = {0.5f, 0.5f, 0});
// A rectangle centred at `position` (from the parent's centre) with a fixed size.
GameObject& Box(World& w, GameObject* parent, std::string name, Vec3 position, Vec3 size);
// A rectangle that fills its parent.
GameObject& Fill(World& w, GameObject* parent, std::string name);
Text& AddText(GameObject& o, std::string text, int fontSize = 36, Color color = Color::White(),
              TextAlign align = TextAlign::Center);
Image& AddImage(GameObject& o, Color color, std::string sprite = "panel");
// A button with an image and a label child named "Text"; the click runs `operation` on `target`.
Button& AddButton(World& w, GameObject* parent, std::string name, std::string label, Vec3 position, Vec3 size,
                  Component* target = nullptr, std::string operation = {}, Value argument = {});
// Finds an object built earlier by name (active or not); aborts the build with a message when it is missing.
GameObject& Need(World& w, std::string_view name);

}  // namespace g22::kit

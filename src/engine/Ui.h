// The headless UI model: canvas rectangles, text, image, button, input field and hit-test filters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Value.h"

namespace g22 {

// A small RGBA picture made by the game (the colour picker's strip and square).
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;  // row by row, bottom row first
  uint64_t version = 0;       // bumped on every change, so the renderer re-uploads
  bool bilinear = true;
};

// The root of a UI tree: children are laid out in a reference resolution scaled to the window.
class Canvas : public Component {
  G22_COMPONENT(Canvas)
  float referenceWidth = 1920;
  float referenceHeight = 1080;
  int sortOrder = 0;
};

// A rectangle relative to its parent's rectangle (anchors in 0..1 of the parent, offsets in canvas units).
class UiRect : public Component {
  G22_COMPONENT(UiRect)
  Vec3 anchorMin{0.5f, 0.5f, 0};
  Vec3 anchorMax{0.5f, 0.5f, 0};
  Vec3 pivot{0.5f, 0.5f, 0};
  Vec3 anchoredPosition;
  Vec3 sizeDelta{100, 100, 0};

  struct Box {
    float x = 0, y = 0, w = 0, h = 0;  // canvas units, origin bottom-left
  };
  // The rectangle in canvas units, from the canvas down through the parents' rectangles.
  Box CanvasBox() const;
  // The canvas this rectangle lives in, or null.
  Canvas* FindCanvas() const;
};

enum class TextAlign { Left, Center, Right };

class Text : public Component {
  G22_COMPONENT(Text)
  std::string text;
  Color color = Color::White();
  int fontSize = 36;
  TextAlign align = TextAlign::Center;
  bool bold = false;
};

class Image : public Component {
  G22_COMPONENT(Image)
  Color color = Color::White();
  std::string sprite;                // a named picture of the front end ("panel", "icon_money", ...)
  std::shared_ptr<Texture> texture;  // or a picture made by the game
  // The part of `texture` stretched over the rectangle, in texture coordinates (0..1, bottom-left origin);
  // a picture made of a few pixels sets this to its outer pixels' centres so the blend runs edge to edge.
  Vec3 uvMin{0, 0, 0};
  Vec3 uvMax{1, 1, 0};
  bool raycastTarget = true;
};

// A component that decides whether a pointer position hits its element.
class HitTestFilter {
 public:
  virtual ~HitTestFilter() = default;
  virtual bool IsRaycastLocationValid(Vec3 screenPoint) const = 0;
};

struct ClickListener {
  ComponentRefBase target;
  std::string operation;
  Value argument;
};

class Button : public Component {
  G22_COMPONENT(Button)
  bool interactable = true;
  std::vector<ClickListener> onClick;
  Color normalColor = Color::White();
  Color disabledColor{0.55f, 0.55f, 0.55f, 0.6f};

  void AddListener(Component& target, std::string operation, Value argument = {});
  // A click as the player makes it: nothing when not interactable or hidden. True when it ran.
  bool Click();
};

class InputField : public Component {
  G22_COMPONENT(InputField)
  std::string text;
  Ref<Text> textComponent;  // shows `text`
  Ref<Text> placeholder;    // shown while `text` is empty
  int characterLimit = 16;
  bool focused = false;

  void SetText(std::string value);
};

}  // namespace g22

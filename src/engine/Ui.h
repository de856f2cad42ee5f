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

// A pop-up card: each time the game shows it, it comes in from `slide` canvas units away at `startScale`,
// settling in `seconds`; hidden, it leaves the way it came. The front end draws the motion.
class PopInCard : public Component {
  G22_COMPONENT(PopInCard)
  Vec3 slide;
  float startScale = 1;
  double seconds = 0.3;
};

// The on-screen driving pads of a phone: while their object is shown, each is a square in a bottom corner that
// holds an input axis at a value while a finger (or the mouse) is on it. Headless: the front end only hands
// it pointers and draws what it says.
class TouchPads : public Component {
  G22_COMPONENT(TouchPads)
  struct Pad {
    std::string label;
    std::string axis;
    float value = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, origin bottom-left (LayOut)
  };
  std::vector<Pad> pads;

  // The game's four pads: steering on the left, brake and throttle on the right.
  void AddDrivingPads();
  // Thumb-sized pads in the bottom corners of a screen this size, as on a phone; every hold is let go.
  void LayOut(int width, int height);
  // The pad under a pixel, or -1 (none when hidden).
  int PadAt(Vec3 p) const;
  // A pointer (a finger id, or the mouse) going down: true when a pad took it.
  bool PointerDown(int64_t pointer, Vec3 p);
  // A held pointer that moves slides its hold to the pad now under it (or none); true when it was held.
  bool PointerMoved(int64_t pointer, Vec3 p);
  // True when the pointer was holding a pad (it is let go).
  bool PointerUp(int64_t pointer);
  void ReleaseAll() { held_.clear(); }
  bool IsHeld(size_t pad) const;
  bool AnyHeld() const { return !held_.empty(); }
  // What the holds add to the horizontal and vertical axes.
  void AddAxes(float& horizontal, float& vertical) const;
  bool Shown() const;

 private:
  std::vector<std::pair<int64_t, int>> held_;  // pointer, pad (-1: slid off every pad)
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

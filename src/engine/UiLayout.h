// Where the UI lies on a screen and what takes a pointer there: canvases scaled to fit, rectangles placed by
// their anchors, pivots and scales, in drawing order; headless, so every front end lays out and hit-tests
// the same way and the tests need no window.
#pragma once

#include <span>
#include <vector>

#include "engine/Math.h"

namespace g22 {

class World;
class GameObject;
class Button;
class InputField;

struct UiElement {
  GameObject* object = nullptr;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, origin bottom-left; a pop-up card's at rest
  Color tint = Color::White();           // a disabled button greys itself and what is on it
  // An object hidden by its own flag: nothing of it is laid out, this only marks its place in the order.
  bool hidden = false;
  // The pop-up card (a PopInCard with a rectangle) this element moves with: the index of that card's element,
  // this one's own or an ancestor's; -1 for none.
  int card = -1;
  // For a card's own element: the pixel it grows from, and a canvas unit in pixels (for its slide).
  float pivotX = 0, pivotY = 0, unitX = 1, unitY = 1;
};

// Every shown element of the world's top-level canvases (lowest sort order first, then scene order), depth
// first in child order, so later ones are drawn on top. The canvases' own objects are not listed.
void LayOutUi(World& world, int width, int height, std::vector<UiElement>& out);

struct UiHit {
  Button* button = nullptr;
  InputField* field = nullptr;
  bool blocked = false;  // something that takes pointers is there, button or not
};
// The topmost element under the pixel that takes pointers (an enabled raycast image that can be seen, a
// button, an input field; its hit-test filters agree), and the button or field at or above it. Hidden
// elements are skipped; the boxes are taken as given (a front end moves a card's on its way in).
UiHit HitTestUi(std::span<const UiElement> elements, Vec3 pixel);

}  // namespace g22

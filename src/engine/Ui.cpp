/*
 * Keeps the state behind on-screen controls and answers input on them without drawing anything.
 * Rectangles resolve through their parents into canvas units, clicks invoke named operations on
 * other components, and touch pointers become holds that are summed into input axes. The pads need
 * LayOut after AddDrivingPads, because it sets the pixel squares that hit-testing reads; pointer
 * events then edit one shared list of holds.
 */
#include "engine/Ui.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

G22_REFLECT(PopInCard) { (void)t; }

G22_REFLECT(TouchPads) { (void)t; }

void TouchPads::AddDrivingPads() {
  pads = {{"<", "Horizontal", -1}, {">", "Horizontal", 1}, {"FREIO", "Vertical", -1}, {"ACELERAR", "Vertical", 1}};
}

// On a 2000 by 1000 screen the side is 160 and the margin 48, so the left pads start at 48 and 256
// and the right ones at 1584 and 1792. With a shorter side under 400 pixels the 64-pixel minimum
// takes over.
void TouchPads::LayOut(int width, int height) {
  float u = std::max(64.0f, static_cast<float>(std::min(width, height)) * 0.16f), m = u * 0.3f;
  float w = static_cast<float>(width);
  // Two on the left from the edge inwards, two on the right from the edge inwards.
  const float left[] = {m, 2 * m + u}, right[] = {w - 2 * m - 2 * u, w - m - u};
  for (size_t i = 0; i < pads.size(); ++i) {
    float x0 = i < 2 ? left[i % 2] : right[i % 2];
    pads[i].x0 = x0;
    pads[i].x1 = x0 + u;
    pads[i].y0 = m;
    pads[i].y1 = m + u;
  }
  held_.clear();
}

bool TouchPads::Shown() const { return Object().ActiveInHierarchy(); }

int TouchPads::PadAt(Vec3 p) const {
  if (!Shown()) return -1;
  for (size_t i = 0; i < pads.size(); ++i) {
    const Pad& c = pads[i];
    if (p.x >= c.x0 && p.x <= c.x1 && p.y >= c.y0 && p.y <= c.y1) return static_cast<int>(i);
  }
  return -1;
}

bool TouchPads::PointerDown(int64_t pointer, Vec3 p) {
  int pad = PadAt(p);
  if (pad < 0) return false;
  // Dropping an earlier hold first keeps at most one entry per pointer, which PointerMoved relies
  // on when it stops at the first match.
  PointerUp(pointer);
  held_.emplace_back(pointer, pad);
  return true;
}

bool TouchPads::PointerMoved(int64_t pointer, Vec3 p) {
  for (auto& [id, pad] : held_) {
    if (id != pointer) continue;
    // A thumb sliding from one pad to the next moves the hold with it.
    pad = PadAt(p);
    return true;
  }
  return false;
}

bool TouchPads::PointerUp(int64_t pointer) {
  return std::erase_if(held_, [pointer](const auto& h) { return h.first == pointer; }) > 0;
}

bool TouchPads::IsHeld(size_t pad) const {
  return std::any_of(held_.begin(), held_.end(), [pad](const auto& h) { return h.second == static_cast<int>(pad); });
}

// Adds to the caller's values without clamping: opposite pads held together cancel, -1 + 1 = 0.
void TouchPads::AddAxes(float& horizontal, float& vertical) const {
  for (const auto& [id, pad] : held_) {
    if (pad < 0 || static_cast<size_t>(pad) >= pads.size()) continue;
    (pads[pad].axis == "Horizontal" ? horizontal : vertical) += pads[pad].value;
  }
}

G22_REFLECT(Canvas) {
  t.Field("referenceWidth", &Canvas::referenceWidth);
  t.Field("referenceHeight", &Canvas::referenceHeight);
}

G22_REFLECT(UiRect) {
  t.Field("anchoredPosition", &UiRect::anchoredPosition);
  t.Field("sizeDelta", &UiRect::sizeDelta);
  t.Field("anchorMin", &UiRect::anchorMin);
  t.Field("anchorMax", &UiRect::anchorMax);
}

Canvas* UiRect::FindCanvas() const {
  for (GameObject* o = &Object(); o != nullptr; o = o->Parent()) {
    if (auto* c = o->GetComponent<Canvas>()) return c;
  }
  return nullptr;
}

// Recurses only while the direct parent has a rectangle; a parent without one makes the whole
// canvas the reference. Local scales are not applied here.
UiRect::Box UiRect::CanvasBox() const {
  Box parent;
  GameObject* p = Object().Parent();
  UiRect* pr = p ? p->GetComponent<UiRect>() : nullptr;
  if (pr != nullptr) {
    parent = pr->CanvasBox();
  } else if (Canvas* c = FindCanvas()) {
    parent = {0, 0, c->referenceWidth, c->referenceHeight};
  } else {
    parent = {0, 0, 1920, 1080};
  }
  float minX = parent.x + parent.w * anchorMin.x, maxX = parent.x + parent.w * anchorMax.x;
  float minY = parent.y + parent.h * anchorMin.y, maxY = parent.y + parent.h * anchorMax.y;
  // With equal anchors the size is sizeDelta itself. Anchors 0 and 1 on a 1920-wide parent with
  // sizeDelta -40 give 1880, which a centred pivot places at x = 20.
  float w = (maxX - minX) + sizeDelta.x;
  float h = (maxY - minY) + sizeDelta.y;
  // The anchored position places the pivot relative to the anchor reference point.
  float refX = minX + (maxX - minX) * pivot.x;
  float refY = minY + (maxY - minY) * pivot.y;
  float px = refX + anchoredPosition.x;
  float py = refY + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

G22_REFLECT(Text) {
  t.Field("text", &Text::text);
  t.Field("color", &Text::color);
  t.Field("fontSize", &Text::fontSize);
}

G22_REFLECT(Image) {
  t.Field("color", &Image::color);
  t.Field("sprite", &Image::sprite);
}

G22_REFLECT(Button) {
  t.Field("interactable", &Button::interactable);
  t.Op("Click", &Button::Click);
}

void Button::AddListener(Component& target, std::string operation, Value argument) {
  onClick.push_back({ComponentRefBase(&target), std::move(operation), std::move(argument)});
}

bool Button::Click() {
  if (!interactable || !Object().ActiveInHierarchy()) return false;
  // Listeners run in the order they were added; a listener may hide this very button.
  std::vector<ClickListener> listeners = onClick;
  for (const ClickListener& l : listeners) {
    // Resolved on each round, since an earlier listener may have destroyed this target.
    Component* target = l.target.GetBase();
    if (target == nullptr) continue;
    if (!target->Invoke(l.operation, l.argument)) {
      GetWorld().LogLine("Button " + Object().Name() + ": " + target->Type().name + " has no operation " + l.operation);
    }
  }
  return true;
}

G22_REFLECT(InputField) {
  t.Field("text", &InputField::text);
  t.Getter("placeholder", [](const InputField& f) { return f.placeholder; });
  t.Op("SetText", &InputField::SetText);
}

void InputField::SetText(std::string value) {
  if (characterLimit > 0) {
    // Cut at the limit without splitting a UTF-8 sequence.
    size_t chars = 0, i = 0;
    while (i < value.size()) {
      unsigned char c = static_cast<unsigned char>(value[i]);
      // The lead byte gives the sequence length; a stray byte counts as one character. With a
      // limit of 2, "añb" stops at i = 3 and keeps "añ".
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      if (chars == static_cast<size_t>(characterLimit)) break;
      i += len;
      ++chars;
    }
    // A sequence cut short at the end of the input can carry i past the size.
    value.resize(std::min(i, value.size()));
  }
  text = std::move(value);
  if (Text* t = textComponent.Get()) t->text = text;
  if (Text* p = placeholder.Get()) p->Object().SetActive(text.empty());
}

}  // namespace g22

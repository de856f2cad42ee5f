#include "engine/Ui.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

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
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      if (chars == static_cast<size_t>(characterLimit)) break;
      i += len;
      ++chars;
    }
    value.resize(std::min(i, value.size()));
  }
  text = std::move(value);
  if (Text* t = textComponent.Get()) t->text = text;
  if (Text* p = placeholder.Get()) p->Object().SetActive(text.empty());
}

}  // namespace g22

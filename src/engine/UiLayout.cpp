/*
 * Turns the canvas trees into a flat list of pixel boxes in drawing order, then finds what a
 * pointer hits by reading that list backwards. LayOutUi fits each outermost canvas to the window,
 * and Walk carries the mapping, tint and card index down to the children. HitTestUi depends on the
 * list keeping that order.
 */
#include "engine/UiLayout.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22 {

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Canvas units to pixels: p' = p * s + t, per axis.
struct Xform {
  float sx = 1, sy = 1, tx = 0, ty = 0;
};

void Walk(GameObject* o, const Xform& parentX, const UiElement& parentEl, const GameObject* canvasObject,
          std::vector<UiElement>& out) {
  // The own flag is enough, because the walk never goes below a hidden object.
  if (!o->ActiveSelf()) {
    UiElement mark;
    mark.object = o;
    mark.hidden = true;
    out.push_back(mark);
    return;
  }
  Xform x = parentX;
  // Starting from the parent's element passes on tint and card, and also the box when this object
  // has no rectangle.
  UiElement el = parentEl;
  el.object = o;
  el.hidden = false;
  if (auto* r = o->GetComponent<UiRect>()) {
    UiRect::Box b = r->CanvasBox();
    Vec3 s = o->LocalScale();
    float px = b.x + b.w * r->pivot.x, py = b.y + b.h * r->pivot.y;
    if (o->GetComponent<PopInCard>() != nullptr) {
      // This is the index the element gets when it is appended below, ahead of its children.
      el.card = static_cast<int>(out.size());
      el.pivotX = parentX.sx * px + parentX.tx;
      el.pivotY = parentX.sy * py + parentX.ty;
      el.unitX = parentX.sx;
      el.unitY = parentX.sy;
    }
    // Scale about the pivot, then the parent's mapping.
    Xform local{s.x, s.y, px - px * s.x, py - py * s.y};
    // Doubling about a pivot at 960 gives an offset of -960, so 960 stays put and 1010 maps to
    // 1060 before the parent's mapping.
    x = {parentX.sx * local.sx, parentX.sy * local.sy, parentX.sx * local.tx + parentX.tx,
         parentX.sy * local.ty + parentX.ty};
    float ax = b.x * x.sx + x.tx, bx = (b.x + b.w) * x.sx + x.tx;
    float ay = b.y * x.sy + x.ty, by = (b.y + b.h) * x.sy + x.ty;
    // A negative scale swaps the edges, so they are sorted again.
    el.x0 = std::min(ax, bx);
    el.x1 = std::max(ax, bx);
    el.y0 = std::min(ay, by);
    el.y1 = std::max(ay, by);
  }
  if (auto* btn = o->GetComponent<Button>())
    el.tint = Mul(el.tint, btn->interactable ? btn->normalColor : btn->disabledColor);
  if (o != canvasObject) out.push_back(el);
  for (GameObject* c : o->Children()) Walk(c, x, el, canvasObject, out);
}

}  // namespace

void LayOutUi(World& world, int width, int height, std::vector<UiElement>& out) {
  std::vector<Canvas*> canvases;
  for (GameObject* o : world.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    auto* c = o->GetComponent<Canvas>();
    if (c == nullptr) continue;
    bool nested = false;
    for (GameObject* p = o->Parent(); p != nullptr; p = p->Parent())
      if (p->GetComponent<Canvas>()) nested = true;
    // A nested canvas is reached by walking the outer one; listing it here as well would lay it
    // out twice.
    if (!nested) canvases.push_back(c);
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  for (Canvas* canvas : canvases) {
    // The smaller ratio fits the whole canvas: 1920 by 1080 in a 1280 by 960 window scales by 2/3
    // to 720 high, with 120 pixels left above and below.
    float scale = std::min(width / canvas->referenceWidth, height / canvas->referenceHeight);
    Xform root{scale, scale, (width - canvas->referenceWidth * scale) * 0.5f,
               (height - canvas->referenceHeight * scale) * 0.5f};
    UiElement rootEl;
    rootEl.object = &canvas->Object();
    rootEl.x0 = root.tx;
    rootEl.y0 = root.ty;
    rootEl.x1 = root.tx + canvas->referenceWidth * scale;
    rootEl.y1 = root.ty + canvas->referenceHeight * scale;
    Walk(&canvas->Object(), root, rootEl, &canvas->Object(), out);
  }
}

UiHit HitTestUi(std::span<const UiElement> elements, Vec3 pixel) {
  UiHit hit;
  // Last drawn is topmost, hence the reverse order.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const UiElement& el = *it;
    if (el.hidden || el.object == nullptr) continue;
    if (pixel.x < el.x0 || pixel.x > el.x1 || pixel.y < el.y0 || pixel.y > el.y1) continue;
    GameObject* o = el.object;
    auto* img = o->GetComponent<Image>();
    auto* btn = o->GetComponent<Button>();
    auto* field = o->GetComponent<InputField>();
    bool target = (img && img->IsEnabled() && img->raycastTarget && img->color.a > 0.001f) || btn || field;
    if (!target) continue;
    bool filtered = false;
    for (Component* c : o->Components()) {
      if (auto* f = dynamic_cast<HitTestFilter*>(c); f && c->IsEnabled() && !f->IsRaycastLocationValid(pixel))
        filtered = true;
    }
    // One refusing filter lets the pointer fall through to elements underneath.
    if (filtered) continue;
    hit.blocked = true;
    // The click goes to the nearest button at or above the element hit, as a panel's child text would pass it on.
    for (GameObject* p = o; p != nullptr; p = p->Parent()) {
      if (auto* b = p->GetComponent<Button>()) {
        hit.button = b;
        break;
      }
      if (auto* f = p->GetComponent<InputField>()) {
        hit.field = f;
        break;
      }
      if (p->GetComponent<Canvas>()) break;
    }
    return hit;
  }
  return hit;
}

}  // namespace g22

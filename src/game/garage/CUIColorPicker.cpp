/*
 * Keeps a colour as hue, saturation and value and shows it through child widgets found by path.
 * SetUp is the common entry for showing, setting and randomising: it builds the textures, splits
 * the colour into H, S and V, then applies them and places the knobs. Update runs a small state
 * machine that turns pointer drags into the same values. ApplyHue must come before
 * ApplySaturationValue whenever H changes, because the blend reads the corner that ApplyHue
 * writes. Saving goes through Save, which quiet_ can silence.
 */
#include "game/garage/CUIColorPicker.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/World.h"
#include "game/garage/ColorController.h"

namespace g22 {

namespace {

UiRect::Box BoxOf(const GameObject* o) {
  const UiRect* rect = o ? o->GetComponent<UiRect>() : nullptr;
  return rect ? rect->CanvasBox() : UiRect::Box{};
}

void MoveKnob(GameObject* knob, float x, float y) {
  if (!knob) return;
  if (UiRect* rect = knob->GetComponent<UiRect>()) rect->anchoredPosition = {x, y, 0};
}

}  // namespace

void CUIColorPicker::RgbToHsv(Color c, float& h, float& s, float& v) {
  // A colour from outside (the console, a save) may hold anything; the picker works on 0..1.
  auto unit = [](float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; };
  c = Color{unit(c.r), unit(c.g), unit(c.b), c.a};
  const float mx = std::max({c.r, c.g, c.b});
  const float mn = std::min({c.r, c.g, c.b});
  const float d = mx - mn;
  // Greys have no hue; taking 0 here also avoids dividing by a zero spread.
  if (d == 0) {
    h = 0;
  } else if (mx == c.r) {
    h = std::fmod((c.g - c.b) / d, 6.0f);
    // fmod keeps the sign, so reds leaning to magenta come out negative: (1, 0, 0.5) gives -0.5,
    // which wraps to 5.5.
    if (h < 0) h += 6.0f;
  } else if (mx == c.g) {
    h = (c.b - c.r) / d + 2;
  } else {
    h = (c.r - c.g) / d + 4;
  }
  s = mx == 0 ? 0 : d / mx;
  v = mx;
}

Color CUIColorPicker::HueColor(float h) {
  if (!std::isfinite(h)) h = 0;
  h = std::clamp(h, 0.0f, 6.0f);
  // At h = 6 the floor would index past the last stop. Capping it at 5 makes the blend run from
  // stop 5 to stop 0 with a fraction of 1, which is red again.
  const int i0 = std::min(static_cast<int>(std::floor(h)), 5);
  const int i1 = (i0 + 1) % 6;
  return Lerp(kHueStops[static_cast<size_t>(i0)], kHueStops[static_cast<size_t>(i1)], h - static_cast<float>(i0));
}

// The pointer comes in screen pixels. The canvas is drawn at one scale on both axes, the largest that fits
// the window, and centred (bars on the sides or above and below when the window's shape differs), so the
// pointer is taken back through that same fit before the widget's own box is subtracted.
Vec3 CUIColorPicker::ScreenToLocal(const GameObject& widget, const Input& input, bool& inside) {
  const UiRect* rect = widget.GetComponent<UiRect>();
  const Canvas* canvas = rect ? rect->FindCanvas() : nullptr;
  const UiRect::Box box = rect ? rect->CanvasBox() : UiRect::Box{};
  const Vec3 p = input.Pointer();
  float scale = 1.0f, offX = 0.0f, offY = 0.0f;
  if (canvas && canvas->referenceWidth > 0 && canvas->referenceHeight > 0 && input.ScreenWidth() > 0 &&
      input.ScreenHeight() > 0) {
    // For example, a 1920x1080 canvas in a 1280x1024 window gets scale min(0.667, 0.948) = 0.667.
    // It is drawn 720 pixels high, so offY is (1024 - 720) / 2 = 152 and offX is 0.
    scale = std::min(input.ScreenWidth() / canvas->referenceWidth, input.ScreenHeight() / canvas->referenceHeight);
    offX = (input.ScreenWidth() - canvas->referenceWidth * scale) * 0.5f;
    offY = (input.ScreenHeight() - canvas->referenceHeight * scale) * 0.5f;
  }
  const float x = (p.x - offX) / scale - box.x;
  const float y = (p.y - offY) / scale - box.y;
  inside = x >= 0 && x <= box.w && y >= 0 && y <= box.h;
  // A pointer that is not a number (a scripted one, a zero-sized canvas) lands on the widget's corner.
  auto within = [](float v, float hi) { return std::isfinite(v) ? std::clamp(v, 0.0f, std::max(hi, 0.0f)) : 0.0f; };
  return {within(x, box.w), within(y, box.h), 0};
}

GameObject* CUIColorPicker::Part(const char* path) const { return Object().FindChild(path); }

void CUIColorPicker::Save(Color c) {
  if (quiet_) return;
  if (ColorController* paint = GetWorld().GetInstance<ColorController>()) paint->SaveColor(c);
}

void CUIColorPicker::ShowCurrentCarColor() {
  ColorController* paint = GetWorld().GetInstance<ColorController>();
  // With no ColorController in the world the picker shows opaque black.
  const Color saved = paint ? paint->GetColorChoosed() : Color{0, 0, 0, 1};
  // SetUp saves twice on its way through, so the flag must cover the whole call. It silences
  // saving only: the value-change callback still runs if the colour differs.
  quiet_ = true;
  SetUp(saved);
  quiet_ = false;
}

// The panel is shown again after the player may have switched cars: the picker follows the car on show.
void CUIColorPicker::OnEnable() {
  // Before Start has run there is nothing to refresh, as Start makes the same call itself.
  if (IsStarted()) ShowCurrentCarColor();
}

void CUIColorPicker::Start() { ShowCurrentCarColor(); }

void CUIColorPicker::SetColor(Color c) { SetUp(c); }

void CUIColorPicker::SetRandomColor() {
  // One draw from the world's generator seeds a local one, so each random colour takes a single
  // number from the world's sequence. The components are steps of 0.001 from 0 to 0.999.
  std::mt19937 gen(GetWorld().Rng().Next());
  auto component = [&gen] { return static_cast<float>(gen() % 1000) / 1000.0f; };
  const float r = component();
  const float g = component();
  const float b = component();
  SetUp(Color{r, g, b, 1});
}

void CUIColorPicker::SetUp(Color input) {
  if (GameObject* hue = Part("Hue")) {
    if (Image* image = hue->GetComponent<Image>()) {
      auto strip = std::make_shared<Texture>();
      strip->width = 1;
      strip->height = 7;
      for (const Color& stop : kHueStops) strip->pixels.push_back(stop);
      strip->pixels.push_back(kHueStops[0]);
      strip->version = 1;
      image->texture = strip;
      // From the centre of the bottom pixel to the centre of the top one: six even bands, red at both ends.
      image->uvMin = {0.5f, 0.5f / 7.0f, 0};
      image->uvMax = {0.5f, 6.5f / 7.0f, 0};
    }
  }
  if (GameObject* square = Part("SaturationValue")) {
    if (Image* image = square->GetComponent<Image>()) {
      squareTexture_ = std::make_shared<Texture>();
      squareTexture_->width = 2;
      squareTexture_->height = 2;
      // Black only fills the four pixels for now; ApplyHue, called further down, overwrites them
      // with the corners.
      squareTexture_->pixels.assign(4, Color{0, 0, 0, 1});
      image->texture = squareTexture_;
      // Corner pixel centre to corner pixel centre, so each corner's colour sits exactly on its corner.
      image->uvMin = {0.25f, 0.25f, 0};
      image->uvMax = {0.75f, 0.75f, 0};
    }
  }
  // Both bottom corners are black because V is 0 there, and the top left is white because S is 0.
  // The last entry still holds the previous hue until ApplyHue replaces it.
  corners = {Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{1, 1, 1, 1}, hueColor};
  RgbToHsv(input, H, S, V);
  // ApplyHue saves the pure hue and ApplySaturationValue then saves the blended result, so this
  // order leaves the blend as the last colour saved.
  ApplyHue();
  ApplySaturationValue();
  PlaceKnobs();
  // Setting a colour ends any drag in progress; the next one needs a new press.
  handler = Handler::Idle;
}

void CUIColorPicker::ApplyHue() {
  hueColor = HueColor(H);
  Save(hueColor);
  corners[3] = hueColor;
  // The texture is null until SetUp has found an Image on the square.
  if (squareTexture_) {
    squareTexture_->pixels.assign(corners.begin(), corners.end());
    squareTexture_->version += 1;
  }
}

void CUIColorPicker::ApplySaturationValue() {
  // Bilinear weights of the four corners, which sum to 1. With a red hue, S = 0.5 and V = 0.8 they
  // are 0.1, 0.1, 0.4 and 0.4, giving (0.8, 0.4, 0.4).
  const float w0 = (1 - S) * (1 - V), w1 = S * (1 - V), w2 = (1 - S) * V, w3 = S * V;
  Color result{w0 * corners[0].r + w1 * corners[1].r + w2 * corners[2].r + w3 * corners[3].r,
               w0 * corners[0].g + w1 * corners[1].g + w2 * corners[2].g + w3 * corners[3].g,
               w0 * corners[0].b + w1 * corners[1].b + w2 * corners[2].b + w3 * corners[3].b, 1};
  if (GameObject* swatch = Part("Result")) {
    if (Image* image = swatch->GetComponent<Image>()) image->color = result;
  }
  Save(result);
  // The save above happens on every call, but the callback runs only when the result differs from
  // the last one. _color is updated after the callback, so GetColor called inside it still returns
  // the previous colour.
  const bool changed = result.r != _color.r || result.g != _color.g || result.b != _color.b || result.a != _color.a;
  if (changed) {
    if (_onValueChange) _onValueChange(result);
    _color = result;
  }
}

void CUIColorPicker::PlaceKnobs() {
  const UiRect::Box square = BoxOf(Part("SaturationValue"));
  MoveKnob(Part("SaturationValue/Knob"), S * square.w, V * square.h);
  if (GameObject* knob = Part("Hue/Knob")) {
    // Only y moves, so the knob keeps its horizontal place on the strip.
    if (UiRect* rect = knob->GetComponent<UiRect>()) rect->anchoredPosition.y = H / 6.0f * square.h;
  }
}

void CUIColorPicker::Update() {
  const Input& input = GetWorld().GetInput();
  GameObject* hue = Part("Hue");
  GameObject* square = Part("SaturationValue");
  switch (handler) {
    case Handler::Idle: {
      // A drag starts only on the frame of a press inside a widget, and the hue strip is tried
      // first. That frame just picks the state; the colour starts to follow the pointer at the
      // next Update.
      if (!input.GetMouseButtonDown(0)) return;
      bool inside = false;
      if (hue) ScreenToLocal(*hue, input, inside);
      if (inside) {
        handler = Handler::DraggingHue;
        return;
      }
      if (square) ScreenToLocal(*square, input, inside);
      if (inside) handler = Handler::DraggingSquare;
      return;
    }
    case Handler::DraggingHue: {
      if (!hue) return;
      bool inside = false;
      const Vec3 p = ScreenToLocal(*hue, input, inside);
      const UiRect::Box box = BoxOf(hue);
      // The pointer is already clamped to the box, so H stays in 0..6 even when the drag leaves
      // the strip. On a strip 120 high, y = 30 gives 1.5, midway between yellow and green.
      H = box.h > 0 ? p.y / box.h * 6.0f : 0.0f;
      ApplyHue();
      ApplySaturationValue();
      if (GameObject* knob = Part("Hue/Knob")) {
        if (UiRect* rect = knob->GetComponent<UiRect>()) rect->anchoredPosition.y = p.y;
      }
      // The release is tested after the colour is applied, so the pointer's position on the last
      // frame still counts.
      if (input.GetMouseButtonUp(0)) handler = Handler::Idle;
      return;
    }
    case Handler::DraggingSquare: {
      if (!square) return;
      bool inside = false;
      const Vec3 p = ScreenToLocal(*square, input, inside);
      const UiRect::Box box = BoxOf(square);
      S = box.w > 0 ? p.x / box.w : 0.0f;
      V = box.h > 0 ? p.y / box.h : 0.0f;
      // S and V don't alter the corners, so the hue and the square's texture need no rebuilding
      // here.
      ApplySaturationValue();
      MoveKnob(Part("SaturationValue/Knob"), p.x, p.y);
      if (input.GetMouseButtonUp(0)) handler = Handler::Idle;
      return;
    }
  }
}

G22_REFLECT(CUIColorPicker) {
  t.Field("_color", &CUIColorPicker::_color);
  t.Getter("Color", [](const CUIColorPicker& p) { return p.GetColor(); });
  // Setting Color this way runs all of SetUp, including the knobs and the save.
  t.Op("Color", &CUIColorPicker::SetColor);
  t.Op("SetRandomColor", &CUIColorPicker::SetRandomColor);
  t.Field("H", &CUIColorPicker::H);
  t.Field("S", &CUIColorPicker::S);
  t.Field("V", &CUIColorPicker::V);
}

}  // namespace g22

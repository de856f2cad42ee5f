// Paint: per-car colours on the shared material, and the colour picker's conversions and drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "engine/PrefStore.h"
#include "game/garage/CUIColorPicker.h"
#include "game/garage/ColorController.h"
#include "garage/GarageTestSupport.h"

namespace g22::test {
namespace {

void ExpectColor(Color actual, Color expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-4) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-4) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-4) << what;
  EXPECT_NEAR(actual.a, expected.a, 1e-4) << what;
}

Color Paint(GameHarness& h) { return h.W().GetMaterial("CarPaint").color; }
ColorController& Colors(GameHarness& h) { return *h.W().GetInstance<ColorController>(); }

TEST(Paint, EachCarKeepsItsOwnColourAcrossSwitchesAndRestarts) {
  TempDir dir;
  GameHarness h(dir.Path());
  h.RunFor(0.5);
  Colors(h).SaveColor({0, 1, 0, 0.5f});
  ExpectColor(Paint(h), {0, 1, 0, 1}, "alpha is always 1 on the car");
  h.Cmd("expect pref float GOL_G 1");
  ShowCar(h, "fusca");
  ExpectColor(Paint(h), {0, 0, 0, 1}, "a car never painted is black");
  ShowCar(h, "golg5");
  Colors(h).SaveColor({0.2f, 0.4f, 0.6f, 1});
  h.Cmd("expect pref float GOLG5_B 0.6");
  ShowCar(h, "gol");
  ExpectColor(Paint(h), {0, 1, 0, 1}, "the gol again");
  ExpectColor(Colors(h).GetColorChoosed(), {0, 1, 0, 1}, "the gol's saved colour");

  h.Restart();
  h.RunFor(1.0);
  ExpectColor(Paint(h), {0, 1, 0, 1}, "after a restart");
  ShowCar(h, "golg5");
  ExpectColor(Paint(h), {0.2f, 0.4f, 0.6f, 1}, "golg5 after a restart");
  ShowCar(h, "kombi");
  ExpectColor(Colors(h).GetColorChoosed(), {0, 0, 0, 1}, "never painted");
}

struct HsvCase {
  Color rgb;
  float h, s, v;
};

TEST(Paint, PickerConvertsColoursToHueSaturationValueAndBack) {
  const HsvCase cases[] = {
      {{1, 0, 0, 1}, 0, 1, 1},
      {{0, 1, 0, 1}, 2, 1, 1},
      {{0, 0, 1, 1}, 4, 1, 1},
      {{1, 0, 1, 1}, 5, 1, 1},
      {{1, 0, 0.5f, 1}, 5.5f, 1, 1},  // red is the largest: wrapped into 0..6
      {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f},
      {{0, 0, 0, 1}, 0, 0, 0},
      {{0.5f, 0.25f, 0, 1}, 0.5f, 1, 0.5f},
  };
  for (const HsvCase& c : cases) {
    float hh = -1, s = -1, v = -1;
    CUIColorPicker::RgbToHsv(c.rgb, hh, s, v);
    char what[64];
    std::snprintf(what, sizeof what, "(%g %g %g)", c.rgb.r, c.rgb.g, c.rgb.b);
    EXPECT_NEAR(hh, c.h, 1e-5) << what;
    EXPECT_NEAR(s, c.s, 1e-5) << what;
    EXPECT_NEAR(v, c.v, 1e-5) << what;
  }
  ExpectColor(CUIColorPicker::HueColor(6), {1, 0, 0, 1}, "top of the strip blends magenta into red");
  ExpectColor(CUIColorPicker::HueColor(2), {0, 1, 0, 1}, "H 2");
  ExpectColor(CUIColorPicker::HueColor(5.5f), {1, 0, 0.5f, 1}, "H 5.5");
}

// Colours and pointers from outside (the console, a scripted pointer, a zero-sized window) may be anything;
// the picker's numbers stay numbers in range.
TEST(Paint, PickerTakesNumbersOutsideItsRangeWithoutLeavingIt) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Color colours[] = {{nan, nan, nan, 1}, {inf, -inf, 0.5f, 1}, {2, -1, 0.5f, 1}, {1e30f, 1e30f, 1e30f, 1}};
  for (const Color& c : colours) {
    float hh = -1, s = -1, v = -1;
    CUIColorPicker::RgbToHsv(c, hh, s, v);
    char what[80];
    std::snprintf(what, sizeof what, "(%g %g %g)", c.r, c.g, c.b);
    EXPECT_TRUE(hh >= 0 && hh <= 6 && s >= 0 && s <= 1 && v >= 0 && v <= 1) << what << " -> " << hh << " " << s << " " << v;
  }
  for (float hue : {nan, inf, -inf, -3.0f, 1e9f}) {
    const Color c = CUIColorPicker::HueColor(hue);
    EXPECT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1) << hue;
  }
  GameHarness h;
  h.RunFor(0.5);
  GameObject* square = h.W().FindAny("colorPicker")->FindChild("SaturationValue");
  ASSERT_NE(square, nullptr);
  Input& in = h.W().GetInput();
  for (Vec3 p : {Vec3{nan, nan, 0}, Vec3{inf, -inf, 0}}) {
    in.SetPointer(p);
    bool inside = true;
    const Vec3 local = CUIColorPicker::ScreenToLocal(*square, in, inside);
    EXPECT_FALSE(inside);
    EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.y));
  }
  in.SetScreenSize(0, 0);
  in.SetPointer({10, 10, 0});
  bool inside = false;
  const Vec3 local = CUIColorPicker::ScreenToLocal(*square, in, inside);
  EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.y));
}

// Drives the picker with the pointer, in screen pixels, as the player does.
class PickerDrag {
 public:
  explicit PickerDrag(GameHarness& h) : h_(h) {}
  // Moves the pointer to a point given as fractions of a widget's box (may lie outside it).
  void PointAt(const char* widget, float fx, float fy) {
    GameObject* o = h_.W().FindAny("colorPicker")->FindChild(widget);
    const UiRect::Box b = o->GetComponent<UiRect>()->CanvasBox();
    const Input& in = h_.W().GetInput();
    const float x = (b.x + fx * b.w) * in.ScreenWidth() / 1920.0f;
    const float y = (b.y + fy * b.h) * in.ScreenHeight() / 1080.0f;
    h_.Cmd("pointer " + std::to_string(x) + " " + std::to_string(y));
  }
  // Presses inside the widget, then moves to (fx, fy) while the button is held, then releases there.
  void Drag(const char* widget, float fx, float fy) {
    PointAt(widget, 0.5f, 0.5f);
    h_.Cmd("mouse 0 down");
    h_.Step();
    PointAt(widget, fx, fy);
    h_.Step();
    h_.Cmd("mouse 0 up");
    h_.Step();
  }

 private:
  GameHarness& h_;
};

// Opening the paint panel shows the car's own colour and saves nothing: only a change made by the player does.
TEST(Paint, ShowingThePickerKeepsTheSavedColourAndDragsRepaintTheCar) {
  GameHarness h;
  h.RunFor(0.5);
  Colors(h).SaveColor({0, 1, 0, 1});
  GameObject* pickerObject = h.W().FindAny("colorPicker");
  EXPECT_FALSE(pickerObject->ActiveSelf());
  pickerObject->SetActive(true);
  h.Step(2);
  h.Cmd("expect pref float GOL_G 1");
  h.Cmd("expect pref float GOL_R 0");
  ExpectColor(Paint(h), {0, 1, 0, 1}, "the first showing keeps the car's paint");
  auto* picker = pickerObject->GetComponent<CUIColorPicker>();
  ASSERT_NE(picker, nullptr);
  ExpectColor(picker->GetColor(), {0, 1, 0, 1}, "the picker starts from the saved colour");
  EXPECT_NEAR(picker->H, 2, 1e-4);
  ExpectColor(pickerObject->FindChild("Result")->GetComponent<Image>()->color, {0, 1, 0, 1}, "swatch");

  // Shown again for another car that was never painted: it shows black and still writes nothing.
  pickerObject->SetActive(false);
  h.Cmd("call CarChoose.SetCar \"fusca\"");
  h.RunFor(0.3);
  pickerObject->SetActive(true);
  h.Step(2);
  ExpectColor(picker->GetColor(), {0, 0, 0, 1}, "the fusca was never painted");
  h.Cmd("expect nopref FUSCA_R");
  h.Cmd("expect nopref FUSCA_G");
  h.Cmd("call CarChoose.SetCar \"gol\"");
  h.RunFor(0.3);
  pickerObject->SetActive(false);
  pickerObject->SetActive(true);
  h.Step(2);
  ExpectColor(Paint(h), {0, 1, 0, 1}, "the gol is still green");

  auto* hueTexture = pickerObject->FindChild("Hue")->GetComponent<Image>()->texture.get();
  ASSERT_NE(hueTexture, nullptr);
  EXPECT_EQ(hueTexture->width * 10 + hueTexture->height, 17);
  // Drawn from the first pixel's centre to the last one's, so the strip's ends are red and the six bands
  // even, and the square's corners hold the corner colours exactly: what is drawn under the pointer is what
  // a press there picks.
  const Image* hueImage = pickerObject->FindChild("Hue")->GetComponent<Image>();
  EXPECT_NEAR(hueImage->uvMin.y * 7, 0.5, 1e-5);
  EXPECT_NEAR(hueImage->uvMax.y * 7, 6.5, 1e-5);
  const Image* squareImage = pickerObject->FindChild("SaturationValue")->GetComponent<Image>();
  EXPECT_EQ(squareImage->texture->width * 10 + squareImage->texture->height, 22);
  for (float uv : {squareImage->uvMin.x, squareImage->uvMin.y}) EXPECT_NEAR(uv * 2, 0.5, 1e-5);
  for (float uv : {squareImage->uvMax.x, squareImage->uvMax.y}) EXPECT_NEAR(uv * 2, 1.5, 1e-5);

  PickerDrag drag(h);
  drag.Drag("Hue", 0.5f, 0.0f);
  drag.Drag("SaturationValue", 1, 1);
  ExpectColor(Paint(h), {1, 0, 0, 1}, "full saturation and value of the red hue");
  const Vec3 knob = pickerObject->FindChild("SaturationValue/Knob")->GetComponent<UiRect>()->anchoredPosition;
  EXPECT_NEAR(knob.x, 400, 0.5);
  EXPECT_NEAR(knob.y, 400, 0.5);

  drag.Drag("Hue", 0.5f, 1.0f / 3.0f);
  EXPECT_NEAR(picker->H, 2, 1e-3);
  ExpectColor(Paint(h), {0, 1, 0, 1}, "H 2, S 1, V 1");
  h.Cmd("expect pref float GOL_G 1");
  h.Cmd("expect pref float GOL_R 0");

  drag.Drag("Hue", 0.5f, 3.0f);  // dragged on past the top: clamped to the strip
  EXPECT_NEAR(picker->H, 6, 1e-3);
  ExpectColor(picker->GetColor(), {1, 0, 0, 1}, "the top of the strip is red");

  drag.Drag("SaturationValue", -2, 1);  // on past the left edge: S 0
  ExpectColor(Paint(h), {1, 1, 1, 1}, "S 0, V 1 is white whatever the hue");

  // A press outside both widgets starts no drag.
  drag.PointAt("Result", 0.5f, 0.5f);
  h.Cmd("mouse 0 down");
  h.Step();
  drag.PointAt("Hue", 0.5f, 0.0f);
  h.Step();
  h.Cmd("mouse 0 up");
  h.Step();
  EXPECT_NEAR(picker->H, 6, 1e-3);
  EXPECT_EQ(picker->handler, CUIColorPicker::Handler::Idle);
}

// The canvas is drawn at one scale that fits the window and centred, so a window of another shape than the
// canvas has bars on two sides; the pointer must land on the same spot of the square as the drawing shows.
TEST(Paint, PointerMapsThroughTheCanvasFitOnWindowsOfAnyShape) {
  GameHarness h;
  h.RunFor(0.5);
  GameObject* square = h.W().FindAny("colorPicker")->FindChild("SaturationValue");
  ASSERT_NE(square, nullptr);
  const UiRect::Box b = square->GetComponent<UiRect>()->CanvasBox();
  struct Window {
    float w, h;
  };
  for (const Window win : {Window{1280, 720}, Window{1280, 1024}, Window{2560, 1080}, Window{800, 1200}}) {
    Input& in = h.W().GetInput();
    in.SetScreenSize(win.w, win.h);
    const float scale = std::min(win.w / 1920.0f, win.h / 1080.0f);
    const float offX = (win.w - 1920.0f * scale) * 0.5f, offY = (win.h - 1080.0f * scale) * 0.5f;
    // A quarter in from the square's bottom-left corner, as drawn in this window.
    in.SetPointer({offX + (b.x + 0.25f * b.w) * scale, offY + (b.y + 0.75f * b.h) * scale, 0});
    bool inside = false;
    const Vec3 local = CUIColorPicker::ScreenToLocal(*square, in, inside);
    EXPECT_TRUE(inside) << win.w << "x" << win.h;
    EXPECT_NEAR(local.x, 0.25f * b.w, 0.01f) << win.w << "x" << win.h;
    EXPECT_NEAR(local.y, 0.75f * b.h, 0.01f) << win.w << "x" << win.h;
    // Just left of the square, in the bar or the panel beside it: outside, and clamped to the left edge.
    in.SetPointer({offX + (b.x - 5) * scale, offY + (b.y + 0.5f * b.h) * scale, 0});
    const Vec3 clamped = CUIColorPicker::ScreenToLocal(*square, in, inside);
    EXPECT_FALSE(inside) << win.w << "x" << win.h;
    EXPECT_NEAR(clamped.x, 0, 1e-4) << win.w << "x" << win.h;
  }
}

TEST(Paint, SettingThePickerUpWithAColourSavesItAndCallsBack) {
  GameHarness h;
  h.RunFor(0.5);
  GameObject* pickerObject = h.W().FindAny("colorPicker");
  pickerObject->SetActive(true);
  h.Step(2);
  auto* picker = pickerObject->GetComponent<CUIColorPicker>();
  int calls = 0;
  Color seen{};
  picker->SetOnValueChangeCallback([&](Color c) {
    ++calls;
    seen = c;
  });
  picker->SetColor({0.5f, 0.25f, 0, 1});
  EXPECT_EQ(calls, 1);
  ExpectColor(seen, {0.5f, 0.25f, 0, 1}, "callback");
  ExpectColor(Paint(h), {0.5f, 0.25f, 0, 1}, "car");
  picker->SetColor({0.5f, 0.25f, 0, 1});
  EXPECT_EQ(calls, 1) << "no change, no callback";
  const Vec3 hueKnob = pickerObject->FindChild("Hue/Knob")->GetComponent<UiRect>()->anchoredPosition;
  EXPECT_NEAR(hueKnob.y, 0.5f / 6 * 400, 1e-3);

  h.Call("CUIColorPicker.SetRandomColor");
  const Color c = picker->GetColor();
  for (float x : {c.r, c.g, c.b}) EXPECT_TRUE(x >= 0 && x < 1);
  ExpectColor(Paint(h), {c.r, c.g, c.b, 1}, "random colour painted");
}

}  // namespace
}  // namespace g22::test

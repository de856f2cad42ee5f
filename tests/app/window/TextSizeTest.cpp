// Texts stay readable on every screen the game runs on: however small the window, no text is drawn below the
// smallest size the screen's density allows, and every text still keeps inside its button or panel.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/window/WindowGame.h"

namespace g22::app::test {
namespace {

struct Screen {
  int w, h;
  const char* density;  // ui_density; X11 has no scale of its own, so 2x is set by hand
  float floorPx;        // the smallest text size that follows
};
// A small phone, the desktop's default, a monitor, a wide phone; then 800x480 points at twice the density, and
// the wide phone again at 2x. Below 800x480 points (a portrait window; a small screen of high density) the
// floor follows the screen's size, so that the labels still fit the buttons laid out for 800x480.
const Screen kScreens[] = {{800, 480, "1", 16},  {1280, 720, "1", 16},  {1920, 1080, "1", 16}, {2400, 1080, "1", 16},
                           {1600, 960, "2", 32}, {2400, 1080, "2", 32}, {600, 800, "1", 12},   {800, 480, "1.5", 16}};

std::string NameOf(const Screen& s) { return std::to_string(s.w) + "x" + std::to_string(s.h) + "@" + s.density + "x"; }

class TextSize : public WindowGame {
 protected:
  void Open(const Screen& s) {
    ASSERT_NO_FATAL_FAILURE(Set("ui_density", s.density));
    ASSERT_NO_FATAL_FAILURE(ResizeTo(s.w, s.h));
    ASSERT_FLOAT_EQ(Front().MinTextPx(), s.floorPx);
  }

  // Every text of the frame drawn now is at least the floor and inside its rectangle; `where` names the screen.
  void ExpectTextsReadable(const std::string& where) {
    Front().Render();
    const auto& texts = Front().DrawnTexts();
    EXPECT_FALSE(texts.empty()) << where << " shows no text";
    for (const auto& t : texts) {
      const std::string& shown = t.object->GetComponent<g22::Text>()->text;
      EXPECT_GE(t.px, Front().MinTextPx() - 0.01f) << where << ": " << t.object->Name() << " \"" << shown << "\"";
      EXPECT_TRUE(t.fits) << where << ": " << t.object->Name() << " \"" << shown << "\" at " << t.px
                          << " px reaches out of its rectangle";
    }
  }

  // How many rows of the element's rectangle (with `margin` pixels around it) hold near-white pixels: the height
  // of a white label's ink on a dark panel.
  int InkRows(const std::string& object, float margin) {
    const ScreenBox b = OnScreen(*W().FindAny(object)->GetComponent<UiRect>());
    const std::vector<Rgb> frame = Frame();
    const int x0 = std::max(0, static_cast<int>(b.x0)), x1 = std::min(width_ - 1, static_cast<int>(b.x1));
    const int y0 = std::max(0, static_cast<int>(b.y0 - margin)),
              y1 = std::min(height_ - 1, static_cast<int>(b.y1 + margin));
    int first = -1, last = -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Rgb& p = frame[static_cast<size_t>(y) * width_ + x];
        if (std::min({p[0], p[1], p[2]}) > 160) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    return first < 0 ? 0 : last - first + 1;
  }
};

// The garage's screens, the street's driving view and its pause menu, at every size and density.
TEST_F(TextSize, EveryTextKeepsTheFloorAndItsRectangle) {
  const std::vector<std::vector<const char*>> garage = {
      {},
      {"ShowCarsPanel"},
      {"ShowMecanicaPanel"},
      {"ShowMecanicaPanel", "ShowMotorCustomize"},
      {"ShowMecanicaPanel", "ShowCambioCustomize"},
      {"ShowMecanicaPanel", "ShowSuspensionCustomize"},
      {"ShowMecanicaPanel", "ShowTurboCustomize"},
      {"ShowMecanicaPanel", "ShowNOSCustomize"},
      {"ShowMecanicaPanel", "ShowWheelCustomize"},
      {"ShowPinturaPanel"},
  };
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(NameOf(s));
    ASSERT_NO_FATAL_FAILURE(Open(s));
    for (const auto& ops : garage) {
      Cmd("call GameController.ShowMainPanel");
      for (const char* op : ops) Cmd(std::string("call GameController.") + op);
      Run(0.2);
      ExpectTextsReadable(NameOf(s) + " " + (ops.empty() ? "garage" : ops.back()));
    }
    Cmd("call GameController.ButtonExitGarage");
    Run(0.5);
    ExpectTextsReadable(NameOf(s) + " street");
    Cmd("call GameController.PauseGame");
    Run(0.5);
    ASSERT_TRUE(Read("GameController.pauseMenu.active").AsBool());
    ExpectTextsReadable(NameOf(s) + " pause menu");
    Cmd("call GameController.PauseGame");
    Cmd("call GameController.ButtonEnterGarage");
    Run(1.0);
    ASSERT_TRUE(Read("GameController.onGarage").AsBool());
  }
}

// The pixels themselves: the dealership's stats labels are capitals (no accents, no descenders), white on the
// dark board, so their ink is their capital height, about 0.73 of the text size. On a small screen the canvas
// alone would make them 12.5 px (9 px capitals) at 1x and 25 px at 2x; the floor lifts them to 16 and 32.
TEST_F(TextSize, CapitalsOnScreenAreAtLeastTheFloor) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(NameOf(s));
    ASSERT_NO_FATAL_FAILURE(Open(s));
    Cmd("call GameController.ShowCarsPanel");
    Run(0.5);
    // The size the canvas asks for, for comparison: the label is 30 canvas units, the canvas 1920x1080.
    const float canvasPx = 30.0f * std::min(s.w / 1920.0f, s.h / 1080.0f);
    const float px = std::max(canvasPx, s.floorPx);
    const int ink = InkRows("torqueStatsBarLabel", 3);
    std::printf("%s: TORQUE drawn at %.1f px (canvas alone %.1f px), capitals %d px high\n", NameOf(s).c_str(), px,
                canvasPx, ink);
    ::testing::Test::RecordProperty(NameOf(s), ink);
    // Capitals are 0.73 of the size; 0.65 leaves room for rounding and still fails the unfloored size by as
    // much at 800x480 (9 px) and at 2x (18 px).
    EXPECT_GE(ink, 0.65f * px) << "capitals smaller than the text size allows";
    EXPECT_LE(ink, 0.85f * px) << "not the label's capitals (something else light in the box?)";
    std::string error;
    EXPECT_TRUE(Front().Screenshot(ShotPath("text_size_" + NameOf(s) + ".png"), &error)) << error;
  }
}

}  // namespace
}  // namespace g22::app::test

// Touch input as SDL delivers it: finger events in the window's event queue, handled by the front end's frames.
#include "app/window/WindowGame.h"

namespace g22::app::test {
namespace {

using TouchInput = WindowGame;

TEST_F(TouchInput, OneFingerActsAsTheMouseAndOthersAreIgnored) {
  const Point dealership = CentreOf("buttonShowCarsPanel");
  const Point floor{1000, 500};  // the garage floor, right of the platform: no UI there
  ASSERT_FALSE(Shown("showCarsPanel"));

  // A second finger tapping a button while the first rests elsewhere presses nothing.
  Down(0, floor);
  Tap(1, dealership);
  Up(0, floor);
  Run(0.2);
  EXPECT_FALSE(Shown("showCarsPanel"));

  // Nor does it become the pointer when the first one lifts before it.
  Down(0, floor);
  Down(1, dealership);
  Up(0, floor);
  Up(1, dealership);
  Run(0.2);
  EXPECT_FALSE(Shown("showCarsPanel"));

  // The first finger's press survives a second finger coming and going.
  Down(0, dealership);
  Tap(1, floor);
  Up(0, dealership);
  Run(0.2);
  EXPECT_TRUE(Shown("showCarsPanel"));
}

TEST_F(TouchInput, TapOnAButtonPressesIt) {
  ASSERT_FALSE(Shown("showCarsPanel"));
  Tap(7, CentreOf("buttonShowCarsPanel"));
  Run(0.2);
  EXPECT_TRUE(Shown("showCarsPanel"));
}

TEST_F(TouchInput, FingersOnTheDrivingPadsHoldTheAxes) {
  Cmd("call GameController.ButtonExitGarage");
  Run(2);
  ASSERT_TRUE(Shown("uIControllers"));
  Input& in = W().GetInput();
  // The pads sit in the bottom corners, 0.16 of the window's height on a side and 0.3 of that from the
  // edges: steer left, steer right; brake, throttle.
  const float u = 0.16f * static_cast<float>(std::min(width_, height_)), m = 0.3f * u;
  const float w = static_cast<float>(width_), y = static_cast<float>(height_) - m - u * 0.5f;
  const Point left{m + u * 0.5f, y}, right{2 * m + u * 1.5f, y}, throttle{w - m - u * 0.5f, y};
  const Point road{w * 0.5f, static_cast<float>(height_) * 0.5f};

  struct Step {
    const char* what;
    Uint32 type;
    SDL_FingerID finger;
    Point at;
    float horizontal, vertical;
  };
  const Step steps[] = {
      {"thumb on the left pad", SDL_FINGERDOWN, 3, left, -1, 0},
      {"other thumb on the throttle", SDL_FINGERDOWN, 4, throttle, -1, 1},
      {"thumb slides to the right pad", SDL_FINGERMOTION, 3, right, 1, 1},
      {"thumb slides off the pads", SDL_FINGERMOTION, 3, road, 0, 1},
      {"thumb back on the left pad", SDL_FINGERMOTION, 3, left, -1, 1},
      {"throttle thumb lifts", SDL_FINGERUP, 4, throttle, -1, 0},
      {"steering thumb lifts", SDL_FINGERUP, 3, left, 0, 0},
  };
  for (const Step& s : steps) {
    Finger(s.type, s.finger, s.at);
    Run(kFrame);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), s.horizontal) << s.what;
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), s.vertical) << s.what;
  }
}

}  // namespace
}  // namespace g22::app::test

// The purchase question dims the garage behind it and takes every click and tap until it is answered.
#include "app/window/WindowGame.h"

namespace g22::app::test {
namespace {

class QuestionShade : public WindowGame {
 protected:
  void Click(Point p) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.timestamp = SDL_GetTicks();
      e.button.which = 0;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = static_cast<int>(p.x);
      e.button.y = static_cast<int>(p.y);
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
      Run(kFrame);
    }
  }
  static int Sum(const Rgb& c) { return c[0] + c[1] + c[2]; }
  std::string Wanted() { return Read("BuyPartScript.wantedCar").AsString(); }

  // On the garage floor, right of the carousel and below the question: nothing else is drawn there.
  const Point floor{1150, 600};
};

TEST_F(QuestionShade, OpenQuestionDimsTheGarageAndTakesClicksAndTaps) {
  Cmd("press buttonShowCarsPanel");
  Run(2.8);  // the dealership's title card has gone back up
  const Rgb before = Pixel(floor);
  ASSERT_GT(Sum(before), 60) << "the floor is too dark to see a dim on";
  const Point arrow = CentreOf("carRightArrow");
  const std::string first = Wanted();

  Cmd("press BuyButton");
  Run(0.5);
  ASSERT_TRUE(Shown("confirmPanel"));
  const Rgb dimmed = Pixel(floor);
  // The shade is 45 % black: the floor keeps about 55 % of its light, well below the 80 % allowed here.
  EXPECT_LT(Sum(dimmed) * 100, Sum(before) * 80) << "the garage is not dimmed behind the question";

  Click(arrow);
  Run(0.2);
  EXPECT_EQ(Wanted(), first) << "a click went through the question to the carousel";
  Tap(0, arrow);
  Run(0.2);
  EXPECT_EQ(Wanted(), first) << "a tap went through the question to the carousel";
  EXPECT_TRUE(Shown("confirmPanel"));

  Click(CentreOf("buttonNo"));
  Run(0.5);
  EXPECT_FALSE(Shown("confirmPanel"));
  EXPECT_LT(Distance(Pixel(floor), before), 12) << "the dim stayed after the answer";
  Click(arrow);
  Run(0.2);
  EXPECT_NE(Wanted(), first) << "the carousel takes clicks again once the question is answered";
}

}  // namespace
}  // namespace g22::app::test

// The shop's pop-up cards leave the screen the way they came, after the game has already hidden them.
#include "app/window/WindowGame.h"

namespace g22::app::test {
namespace {

class PopUpExit : public WindowGame {
 protected:
  // The dealership with the purchase question open; `wall` is what the probe shows without the question.
  void OpenQuestion() {
    Cmd("press buttonShowCarsPanel");
    // The dealership's title card has gone back to rest and finished leaving.
    Run(2.8);
    wall = Pixel(probe);
    Cmd("press BuyButton");
    Run(0.5);
    ASSERT_TRUE(Shown("confirmPanel"));
    panel = Pixel(probe);
    ASSERT_GT(Distance(panel, wall), 40) << "the probe does not tell the question's panel from the garage wall";
  }

  // Inside the question's panel near its top right corner, over the plain garage wall behind it.
  const Point probe{900, 240};
  Rgb wall{}, panel{};
};

TEST_F(PopUpExit, ClosedQuestionIsSeenLeavingButTakesNoTouches) {
  ASSERT_NO_FATAL_FAILURE(OpenQuestion());
  // The panel's corner lies over the right arrow of the carousel: while the question is open, it takes the tap.
  const Point corner = CentreOf("confirmPanel", "carRightArrow");
  Tap(0, corner);
  Run(0.3);
  ASSERT_EQ(Read("BuyPartScript.wantedCar").AsString(), "fusca");

  Cmd("press buttonNo");
  // The game hides the question at once; only the picture lingers.
  EXPECT_FALSE(Shown("confirmPanel"));
  Run(3 * kFrame);
  Rgb leaving = Pixel(probe);
  EXPECT_LT(Distance(leaving, panel), Distance(leaving, wall)) << "the question vanished at once";
  // The leaving picture does not stand between the finger and the arrow under it.
  Tap(0, corner);
  Run(0.3);
  EXPECT_NE(Read("BuyPartScript.wantedCar").AsString(), "fusca");
  // Half a second after closing the question is gone from the screen.
  EXPECT_LT(Distance(Pixel(probe), wall), 10);
}

TEST_F(PopUpExit, QuestionOpenedAgainWhileLeavingTurnsBackWithoutAJump) {
  ASSERT_NO_FATAL_FAILURE(OpenQuestion());
  Cmd("press buttonNo");
  Run(0.15);
  Rgb leaving = Pixel(probe);
  ASSERT_GT(Distance(leaving, panel), 10) << "the question should be well on its way out";
  ASSERT_GT(Distance(leaving, wall), 10) << "the question should not be gone yet";
  Cmd("press BuyButton");
  ASSERT_TRUE(Shown("confirmPanel"));
  Run(kFrame);
  Rgb back = Pixel(probe);
  // Neither at full strength at once, nor starting over from nothing: a little further in than it was.
  EXPECT_GT(Distance(back, panel), 4);
  EXPECT_LT(Distance(back, panel), Distance(leaving, panel));
  Run(0.3);
  EXPECT_LT(Distance(Pixel(probe), panel), 6);
}

// Each card, however the game hides it, is still on screen a few frames later and gone half a second later.
TEST_F(PopUpExit, EveryCardIsSeenLeavingAfterTheGameHidesIt) {
  struct Case {
    const char* card;
    const char* open;
    const char* close;
    Point probe;  // inside the card, over a plain part of the garage
  };
  const Case cases[] = {
      {"adsAlert", "call PopUpAnimController.ShowADSAlert", "call PopUpAnimController.ADSAlertBack", {950, 480}},
      // The panel around the card is hidden with it.
      {"buyOrWatchCard", "call CustomizeCar.ReceiveLevelRequested 1", "call CustomizeCar.BuyThisPart", {950, 480}},
      // Last: its title card opens the dealership too.
      {"popUpCard", "press buttonShowCarsPanel", "call PopUpAnimController.SetPopUpBack", {900, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const Rgb behind = Pixel(c.probe);
    Cmd(c.open);
    Run(0.5);
    ASSERT_TRUE(Shown(c.card));
    const Rgb shown = Pixel(c.probe);
    ASSERT_GT(Distance(shown, behind), 40) << "the probe does not tell the card from what is behind it";
    Cmd(c.close);
    EXPECT_FALSE(Shown(c.card));
    Run(3 * kFrame);
    Rgb leaving = Pixel(c.probe);
    EXPECT_LT(Distance(leaving, shown), Distance(leaving, behind)) << "the card vanished at once";
    Run(0.5);
    EXPECT_LT(Distance(Pixel(c.probe), behind), 10) << "the card is still on screen";
  }
}

}  // namespace
}  // namespace g22::app::test

/*
 * Checks the two arrow carousels of the shop, for cars and for customization, and the tuning lock
 * at start. Both carousels stop at their ends instead of wrapping, so the tests press an arrow
 * more often than there are entries and then read the index and the visible card.
 */
#include "ShopFixture.h"

namespace g22::test {
namespace {

// Counts cards by their own active flag, so a result of 1 means the previous card was hidden when
// the next was shown.
int ShownCards(GameHarness& h) {
  int shown = 0;
  for (GameObject* card : h.W().FindAny("carSelection")->Children()) shown += card->ActiveSelf() ? 1 : 0;
  return shown;
}

TEST_F(ShopTest, CarCarouselStopsAtBothEnds) {
  OpenDealership();
  EXPECT_EQ(h.Num("ButtonSelectionCar.indexCar"), 0);
  h.Press("carLeftArrow");
  EXPECT_EQ(h.Num("ButtonSelectionCar.indexCar"), 0);
  EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "fusca");
  // Index 0 is the fusca, so 21 presses reach index 21, the passat. The press after that must
  // change nothing.
  for (int i = 0; i < 21; ++i) h.Press("carRightArrow");
  EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "passat");
  EXPECT_TRUE(Object("carCard_passat").ActiveSelf());
  h.Press("carRightArrow");
  EXPECT_EQ(h.Num("ButtonSelectionCar.indexCar"), 21);
  EXPECT_EQ(ShownCards(h), 1);
}

TEST_F(ShopTest, CarCarouselStartsOverAtTheFuscaOnEveryOpening) {
  for (int opening = 0; opening < 2; ++opening) {
    OpenDealership();
    EXPECT_EQ(h.Num("ButtonSelectionCar.indexCar"), 0);
    EXPECT_TRUE(Object("carCard_fusca").ActiveSelf());
    EXPECT_EQ(ShownCards(h), 1);
    EXPECT_EQ(h.Str("CarChoose.carChoosed"), "fusca");
    for (int i = 0; i < 5; ++i) h.Press("carRightArrow");
    EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "uno");
    // Browsing has moved wantedCar on to uno, index 5, so the choice is put back before the panel
    // closes. The second pass then checks that opening starts at index 0 again.
    h.Call("BuyPartScript.ReturnToOldCar");
    Show("showCarsPanel", false);
    h.Step(2);
  }
}

TEST_F(ShopTest, CarNamesByIndexOutsideTheCarouselAreEmpty) {
  // Covers both ends and the first index beyond each: 22 and -1 give an empty name, not an error.
  const std::pair<int, const char*> cases[] = {{0, "fusca"}, {10, "fiesta"}, {21, "passat"}, {22, ""}, {-1, ""}};
  for (const auto& [index, key] : cases) {
    h.Cmd("expect result ButtonSelectionCar.GetCarNameByIndex " + std::to_string(index) + " \"" + key + "\"");
  }
}

TEST_F(ShopTest, CustomizationCarouselStopsAtItsSixthAndFirstEntries) {
  Show("showMecaninaPanel", true);
  h.Step(2);
  // Five presses reach index 5, and the other two push against the stop. The way back does the
  // same at index 0.
  for (int i = 0; i < 7; ++i) h.Press("customRightArrow");
  EXPECT_EQ(h.Num("ButtonSelectionCustomization.indexButton"), 5);
  EXPECT_TRUE(Object("customEntry5").ActiveSelf());
  for (int i = 0; i < 7; ++i) h.Press("customLeftArrow");
  EXPECT_EQ(h.Num("ButtonSelectionCustomization.indexButton"), 0);
  EXPECT_TRUE(Object("customEntry0").ActiveSelf());
  EXPECT_FALSE(Object("customEntry1").ActiveSelf());
}

TEST_F(ShopTest, LockIsSetAtStart) {
  EXPECT_TRUE(h.Bool("LockButtons.isTuningLocked"));
  h.Cmd("expect result LockButtons.IsLockedForTuning true");
}

}  // namespace
}  // namespace g22::test

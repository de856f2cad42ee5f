/*
 * Drives PopUpAnimController through console calls and checks the animator parameters, the shared
 * storeInfo text and the card icons against simulated time. Timed checks come in pairs, one
 * reading just before a reset is due and one just after, so a delay that drifts by about a tenth
 * of a second fails. Whether the advert notice has been shown carries over between calls inside a
 * test, so the order of the opening calls decides which pop-up appears.
 */
#include "ShopFixture.h"

namespace g22::test {
namespace {

// The operation is appended to the controller's name to form the console call; the color is four
// components in one string, compared as a whole.
struct TitleCard {
  const char* operation;
  const char* title;
  const char* icon;
  const char* color;
};

TEST_F(ShopTest, TitleCardsRestAfterTwoPointThreeSeconds) {
  h.Call("PopUpAnimController.ShowADSAlert");  // past the first opening, so the mechanic card plays
  const TitleCard cases[] = {
      {"ShowCarStorePopUp", "Concessionária", "imageStoreCars", "1 0.921569 0.015686 1"},
      {"ShowPartStorePopUp", "Ofinica Mecanica", "imageStoreParts", "1 0.921569 0.015686 1"},
      {"ShowBrushStorePopUp", "Oficina de Pintura", "imageStoreBrush", "1 0.921569 0.015686 1"},
      {"BoughtSuccessfully", "Compra efetuada", "imageMoney", "0 1 0 1"},
      {"ShowNoMoneyPopUp", "Sem Dinheiro Suficiente", "imageNoMoney", "1 0.921569 0.015686 1"},
  };
  for (const TitleCard& c : cases) {
    SCOPED_TRACE(c.operation);
    h.Call(std::string("PopUpAnimController.") + c.operation);
    EXPECT_EQ(h.Str("@storeInfo.text"), c.title);
    h.Cmd(std::string("expect @storeInfo.color \"") + c.color + "\"");
    EXPECT_TRUE(h.Bool("PopUpAnimController.animController.param.PopDown"));
    EXPECT_TRUE(Object(c.icon).ActiveSelf());
    // 2.25 s is still inside the 2.3 s display and 2.35 s is past it. The cases share one harness,
    // so this wait also brings PopDown back to false before the next card starts.
    h.RunFor(2.25);
    EXPECT_TRUE(h.Bool("PopUpAnimController.animController.param.PopDown"));
    h.RunFor(0.1);
    EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
    EXPECT_FALSE(Object(c.icon).ActiveSelf());
    EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "Initial");
  }
}

TEST_F(ShopTest, ConfirmedPurchaseClosesShowsTheCardAndRests) {
  h.Call("PopUpAnimController.AreYouSureThisBuy");
  h.Call("PopUpAnimController.BuyConfirmed");
  // ConfirmPanel 2 is the closing value; it must hold at 0.45 s and be back to 0 at 0.55 s.
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 2);
  h.RunFor(0.45);
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 2);
  h.RunFor(0.1);
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 0);
  // At 0.55 s the panel is at rest and the card has not begun; it must be up by 0.65 s.
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  h.RunFor(0.1);
  EXPECT_EQ(h.Str("@storeInfo.text"), "Compra efetuada");
  EXPECT_TRUE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  h.RunFor(2.2);  // 2.85 s after "yes"
  EXPECT_TRUE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  // 2.95 s in all. A card raised near 0.6 s and displayed for 2.3 s ends near 2.9 s, between the
  // last two readings.
  h.RunFor(0.1);
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
}

TEST_F(ShopTest, RefusedPurchaseRestsAfterOneSecond) {
  h.Call("PopUpAnimController.AreYouSureThisBuy");
  h.Call("PopUpAnimController.BuyNotConfirmed");
  // Readings at 0.95 s and 1.05 s bracket the reset, which takes twice as long as after a
  // confirmed purchase.
  h.RunFor(0.95);
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 2);
  h.RunFor(0.1);
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 0);
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
}

TEST_F(ShopTest, FirstMechanicOpeningShowsTheAdvertNoticeOnly) {
  h.Call("PopUpAnimController.ShowPartStorePopUp");
  // No notice has been shown in this run yet, so the part store card holds back.
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  h.Call("PopUpAnimController.ShowADSAlert");
  EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "ADSAlert");
  EXPECT_TRUE(h.Bool("PopUpAnimController.adsAlertSend"));
  h.Step(2);
  EXPECT_TRUE(Active("adsAlert"));
  h.Press("buttonCloseAdsAlert");
  EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "ADSAlertBack");

  h.Call("PopUpAnimController.ShowPartStorePopUp");
  EXPECT_EQ(h.Str("@storeInfo.text"), "Ofinica Mecanica");
  h.Call("PopUpAnimController.ShowADSAlert");
  // The second request leaves the animator where closing the notice put it, so the notice does not
  // return.
  EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "ADSAlertBack");
  h.Step(2);
  EXPECT_FALSE(Active("adsAlert"));
}

TEST_F(ShopTest, EarlierCardTimerResetsALaterCard) {
  h.Call("PopUpAnimController.ShowCarStorePopUp");
  h.RunFor(1.0);
  h.Call("PopUpAnimController.ShowBrushStorePopUp");
  // This is 2.4 s after the car card but 1.4 s after the brush card. The car card's timer runs out
  // at 2.3 s and clears the brush card too, a second before the brush card's own 3.3 s; a later
  // card does not cancel an earlier timer.
  h.RunFor(1.4);
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  EXPECT_FALSE(Object("imageStoreBrush").ActiveSelf());
}

}  // namespace
}  // namespace g22::test

namespace g22::test {
namespace {

// The garage menu's own route: notice on the first mechanic opening, the title card on the second, the
// dealership's card and first car on every opening, the equipped car back on the main panel.
TEST_F(ShopTest, GarageMenuOpensTheShopsWithTheirCards) {
  h.Call("GameController.ShowMecanicaPanel");
  EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "ADSAlert");
  EXPECT_FALSE(h.Bool("PopUpAnimController.animController.param.PopDown"));
  h.Call("GameController.ShowMainPanel");
  h.Call("GameController.ShowMecanicaPanel");
  EXPECT_EQ(h.Str("@storeInfo.text"), "Ofinica Mecanica");
  // Outlasts the mechanic card's 2.3 s, so its timer cannot clear the dealership card that comes
  // next.
  h.RunFor(2.4);

  h.Call("GameController.ShowCarsPanel");
  EXPECT_EQ(h.Str("@storeInfo.text"), "Concessionária");
  h.Step(2);
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "fusca");
  EXPECT_TRUE(Active("BuyButton"));
  h.Call("GameController.ShowMainPanel");
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "gol");
  EXPECT_FALSE(Active("option_BuyOrEquipPanel"));
}

}  // namespace
}  // namespace g22::test

/*
 * Follows purchases from the request to the stored result: a part or car is priced, the wallet in
 * BuyPartScript.money is charged, then prefs, labels and buttons are checked. Parts go through
 * CustomizeCar, which is given the part name before the level and applies the level about half a
 * second after payment; cars go through BuyPartScript and the confirm panel. Wallet limits are
 * tested at the exact price and one below it, with MONEY stored before a restart so the new run
 * starts with that amount.
 */
#include <climits>

#include "ShopFixture.h"
#include "engine/Animator.h"
#include "game/garage/CarController.h"
#include "game/garage/StatsCarScript.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/CustomizeCar.h"
#include "physics/VehicleController.h"

namespace g22::test {
namespace {

// An unassigned image gives -1. If it stays unassigned, the before and after values are equal and
// the growth check fails instead of crashing.
float BarLength(const Ref<Image>& bar) { return bar.Get() ? bar->Object().LocalScale().x : -1.0f; }

TEST_F(ShopTest, EngineLevelTwoOnTheGolFromButtonToGrownBars) {
  OpenPartButtons("buttonsMotor");
  auto* stats = h.W().FindComponent<StatsCarScript>(false);
  ASSERT_NE(stats, nullptr);
  // Both baselines are read after this wait and before the purchase, because the test compares
  // growth and not absolute lengths.
  h.RunFor(0.4);
  float torqueBefore = BarLength(stats->torqueStatsBar);
  float speedBefore = BarLength(stats->maxSpeedStatsBar);

  h.Press("MotorLevel2");
  h.Cmd("expect log \"FuncName :MOTOR\"");
  h.Cmd("expect log \"FuncLevel :2\"");
  EXPECT_EQ(h.Num("CustomizeCar.partPrice"), 2200);
  EXPECT_EQ(h.Str("@pricePartInfo.text"), "COMPRAR peça por $2200 ou GANHAR assistindo o vídeo promocional?");
  EXPECT_EQ(h.Str("PopUpAnimController.animController.state"), "BuyOrWatch");
  h.Step(2);
  ASSERT_TRUE(Active("buttonBuyPart"));

  h.Press("buttonBuyPart");
  // The fresh wallet of 12000 less 2200 leaves 9800, charged at the press, before the level is
  // applied.
  EXPECT_EQ(Money(), 9800);
  h.Cmd("expect pref int MONEY 9800");
  EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$9800");
  EXPECT_FALSE(Object("BuyPartPanel").ActiveSelf());
  EXPECT_FALSE(Ads().AdvertShowing());

  // Paid parts still go through the reward path, which hands the level over half a second later.
  h.RunFor(0.45);
  // At 0.45 s the money is gone but the level is still 0; at 0.55 s it must be 2.
  h.Cmd("expect pref int TORQUELEVELgol 0");
  h.RunFor(0.1);
  h.Cmd("expect pref int TORQUELEVELgol 2");
  EXPECT_EQ(h.Num("@gol:CarController.torqueLevel"), 2);
  EXPECT_NEAR(h.Num("@gol:VehicleController.maxSpeed"), 242, 1e-3);
  h.Cmd("expect log \"Preço da peça: $2200\"");
  h.Cmd("expect log \"FuncName: MOTOR - funcLevel = 2\"");
  // Going straight from level 0 to 2 also closes the button of the skipped level 1, leaving level
  // 3 as the next one to buy.
  EXPECT_FALSE(h.Bool("@MotorLevel1:Button.interactable"));
  EXPECT_FALSE(h.Bool("@MotorLevel2:Button.interactable"));
  EXPECT_TRUE(h.Bool("@MotorLevel3:Button.interactable"));
  EXPECT_FALSE(Ads().AdvertShowing());

  h.RunFor(0.35);
  EXPECT_GT(BarLength(stats->torqueStatsBar), torqueBefore);
  EXPECT_GT(BarLength(stats->maxSpeedStatsBar), speedBefore);
}

struct LevelPrice {
  const char* car;
  int level;
  float price;
};

// The price is the level times a base per car: the gol's 1100 gives 2200 and 3300, the camaro's
// 4000 gives 12000 for level 3. The rows share one game and their order matters, since the last
// two expect the 3000 left by the fiesta's level 2.
TEST_F(ShopTest, LevelPricesFollowTheCurrentCarsBasePrice) {
  const LevelPrice cases[] = {
      {"gol", 2, 2200},
      {"gol", 3, 3300},
      {"camaro", 3, 12000},
      {"fusca", 1, 800},
      {"fiesta", 2, 3000},
      // a level outside 1-3 keeps the price of the request before it
      {"fiesta", 0, 3000},
      {"fiesta", 4, 3000},
  };
  for (const LevelPrice& c : cases) {
    h.Call("CarChoose.SetCar", std::string("\"") + c.car + "\"");
    h.Call("CustomizeCar.ReceivedPartRequested", "\"TURBO\"");
    h.Call("CustomizeCar.ReceiveLevelRequested", std::to_string(c.level));
    EXPECT_EQ(h.Num("CustomizeCar.partPrice"), c.price) << c.car << " level " << c.level;
  }
}

// Needs a fresh game: level 0 keeps the previous price, and before any request that is zero.
TEST_F(ShopTest, NoLevelBeforeAnyRequestIsPricedZero) {
  h.Call("CustomizeCar.ReceivedPartRequested", "\"NITRO\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "0");
  EXPECT_EQ(h.Str("@pricePartInfo.text"), "COMPRAR peça por $0 ou GANHAR assistindo o vídeo promocional?");
}

TEST_F(ShopTest, PartWithTooLittleMoneyChangesNothing) {
  // One short of the gol's level 2 price, 2 x 1100 = 2200.
  RestartWithMoney(2199);
  h.Call("CustomizeCar.ReceivedPartRequested", "\"MOTOR\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "2");
  h.Call("CustomizeCar.BuyThisPart");
  EXPECT_EQ(Money(), 2199);
  EXPECT_EQ(h.Str("@storeInfo.text"), "Sem Dinheiro Suficiente");
  // Twice the half-second handover, so a level applied late would be caught. The refused request
  // also stays in funcName.
  h.RunFor(1.0);
  h.Cmd("expect pref int TORQUELEVELgol 0");
  EXPECT_EQ(h.Str("CustomizeCar.funcName"), "MOTOR");
}

TEST_F(ShopTest, PartWithExactlyTheMoneyEmptiesTheWallet) {
  RestartWithMoney(2200);
  h.Call("CustomizeCar.ReceivedPartRequested", "\"SUSPENSAO\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "2");
  h.Call("CustomizeCar.BuyThisPart");
  // Checked without a restart, because a stored 0 would read as the fresh-install amount.
  EXPECT_EQ(Money(), 0);
  h.RunFor(0.6);
  h.Cmd("expect pref int SUSPENSIONLEVELgol 2");
}

// A name the tuning component does not know would be paid for and applied to nothing; it is refused first.
TEST_F(ShopTest, UnknownPartNameIsRefusedBeforeCharging) {
  h.Call("CustomizeCar.ReceivedPartRequested", "\"FREIO\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "1");
  h.Call("CustomizeCar.BuyThisPart");
  h.RunFor(1.0);
  // Level 1 on the gol costs 1100, well within 12000, so the refusal cannot come from a lack of
  // money.
  EXPECT_EQ(Money(), 12000);
  EXPECT_FALSE(h.Bool("ADSController.IsRequestedPart"));
}

struct CarBuy {
  int wallet;
  bool bought;
};

// Each row builds its own harness, so the first purchase cannot affect the second row. The fusca
// costs 3000: that exact amount buys it and leaves 0, while 2999 is refused.
TEST(ShopCarTest, CarPurchaseNeedsTheWholePrice) {
  const CarBuy cases[] = {{3000, true}, {2999, false}};
  for (const CarBuy& c : cases) {
    SCOPED_TRACE(c.wallet);
    GameHarness h;
    h.Store().SetInt("MONEY", c.wallet);
    h.Restart();
    h.RunFor(1.5);
    h.W().FindAny("showCarsPanel")->SetActive(true);
    h.Step(2);
    auto active = [&h](const char* name) { return h.W().FindAny(name)->ActiveInHierarchy(); };
    EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "fusca");
    EXPECT_EQ(h.Str("@priceInfoButton.text"), "3000");
    h.Press("BuyButton");
    if (c.bought) {
      EXPECT_EQ(h.Str("@priceInfoPopUp.text"), "Você irá gastar $3000 nessa transação, continuar?");
      // ConfirmPanel is 1 while the question is open; a refusal for lack of money leaves it at 0.
      EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 1);
      h.Step(2);
      h.Press("buttonYes");
      EXPECT_EQ(h.Num("BuyPartScript.money"), 0);
      h.Cmd("expect pref int MONEY 0");
      h.Cmd("expect pref int ONG_FUSCA 1");
      h.Cmd("expect log \"Remainning Cash:0\"");
      EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$0");
      EXPECT_EQ(h.Str("BuyPartScript.oldCar"), "fusca");
      EXPECT_TRUE(active("EquipedButton"));
      EXPECT_FALSE(active("BuyButton"));
      EXPECT_EQ(h.Str("@priceInfoButton.text"), "");
    } else {
      EXPECT_EQ(h.Str("@storeInfo.text"), "Sem Dinheiro Suficiente");
      EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 0);
      EXPECT_EQ(h.Num("BuyPartScript.money"), 2999);
      // The ownership key must be absent, not merely 0, after a refusal. The fusca stays on view
      // as the car being looked at.
      h.Cmd("expect nopref ONG_FUSCA");
      EXPECT_TRUE(active("BuyButton"));
      EXPECT_EQ(h.Str("CarChoose.carChoosed"), "fusca");
    }
  }
}

TEST_F(ShopTest, RefusingThePurchaseChangesNothing) {
  OpenDealership();
  h.Press("BuyButton");
  h.Step(2);
  h.Press("buttonNo");
  // Answering no closes the panel with the same value 2 as answering yes, so the outcome is told
  // by the wallet, the ownership key and the equipped car.
  EXPECT_EQ(h.Num("PopUpAnimController.animController.param.ConfirmPanel"), 2);
  EXPECT_EQ(Money(), 12000);
  h.Cmd("expect nopref ONG_FUSCA");
  EXPECT_TRUE(Active("BuyButton"));
  EXPECT_EQ(h.Str("BuyPartScript.oldCar"), "gol");
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "fusca");
}

TEST_F(ShopTest, LeavingTheDealershipBringsTheEquippedCarBack) {
  OpenDealership();
  h.Cmd("call ButtonSelectionCar.RightButton");  // the brasilia, not owned
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "brasilia");
  // Browsing already stores the viewed car, even one not owned, so leaving must write the equipped
  // car back or the pref would keep the brasilia.
  h.Cmd("expect pref string CARCHOOSED \"brasilia\"");
  h.Call("BuyPartScript.ReturnToOldCar");
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "gol");
  h.Cmd("expect pref string CARCHOOSED \"gol\"");
  EXPECT_TRUE(h.Bool("@gol.active"));
  EXPECT_FALSE(Object("option_BuyOrEquipPanel").ActiveSelf());
}

TEST_F(ShopTest, DealershipButtonsForEquippedOwnedAndForSaleCars) {
  OpenDealership();
  // From the fusca, two steps right pass the brasilia and reach the gol, the equipped car; it
  // shows no price.
  for (int i = 0; i < 2; ++i) h.Cmd("call ButtonSelectionCar.RightButton");
  EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "gol");
  EXPECT_TRUE(Active("EquipedButton"));
  EXPECT_FALSE(Active("BuyButton"));
  EXPECT_FALSE(Active("EquipButton"));
  EXPECT_EQ(h.Str("@priceInfoButton.text"), "");
  for (int i = 0; i < 17; ++i) h.Cmd("call ButtonSelectionCar.RightButton");
  EXPECT_EQ(h.Str("BuyPartScript.wantedCar"), "camaro");
  // The camaro is offered for sale although 80000 is far above the 12000 in the wallet; money is
  // not weighed until the button is pressed.
  EXPECT_TRUE(Active("BuyButton"));
  EXPECT_FALSE(Active("EquipedButton"));
  EXPECT_EQ(h.Str("@priceInfoButton.text"), "80000");
}

TEST(ShopSaveTest, OwnershipSurvivesARestart) {
  // Declared before the harness so that it is destroyed after it, and the folder outlives the
  // session that uses it.
  TempDir dir;
  GameHarness h(dir.Path());
  h.RunFor(1.5);
  h.W().FindAny("showCarsPanel")->SetActive(true);
  h.Step(2);
  h.Press("BuyButton");
  h.Step(2);
  h.Press("buttonYes");
  // The purchase made the fusca the equipped car, so this returns to the fusca and not to the gol.
  h.Call("BuyPartScript.ReturnToOldCar");
  h.Cmd("expect pref int MONEY 9000");

  h.Restart();
  h.RunFor(1.5);
  EXPECT_EQ(h.Num("BuyPartScript.money"), 9000);
  EXPECT_EQ(h.Num("BuyPartScript.onGarageFusca"), 1);
  EXPECT_EQ(h.Str("BuyPartScript.oldCar"), "fusca");
  h.W().FindAny("showCarsPanel")->SetActive(true);
  h.Step(2);
  // equip the gol, then come back to the fusca: owned, offered for equipping, never for sale again
  h.Cmd("call ButtonSelectionCar.RightButton");
  h.Cmd("call ButtonSelectionCar.RightButton");
  h.Press("EquipButton");
  h.Cmd("call ButtonSelectionCar.LeftButton");
  h.Cmd("call ButtonSelectionCar.LeftButton");
  EXPECT_TRUE(h.W().FindAny("EquipButton")->ActiveInHierarchy());
  EXPECT_FALSE(h.W().FindAny("BuyButton")->ActiveInHierarchy());
  EXPECT_EQ(h.Str("@priceInfoButton.text"), "");
}

TEST_F(ShopTest, FreshInstallWallet) {
  EXPECT_EQ(Money(), 12000);
  EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$12000");
  EXPECT_EQ(h.Num("BuyPartScript.onGarageGol"), 1);
  EXPECT_EQ(h.Str("BuyPartScript.oldCar"), "gol");
}

// Prizes on top of a nearly full wallet stop at the largest amount instead of wrapping into debt.
TEST_F(ShopTest, WalletStopsAtItsLargestAmount) {
  // 12000 + 2147480000 = 2147492000 is already past 2147483647, so the first prize fills the
  // wallet and the second is added to a full one.
  h.Call("BuyPartScript.GetMoreMoney", "2147480000");
  h.Call("BuyPartScript.GetMoreMoney", "8000");
  EXPECT_EQ(Money(), INT_MAX);
  h.Cmd("expect pref int MONEY 2147483647");
  EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$2147483647");
}

}  // namespace
}  // namespace g22::test

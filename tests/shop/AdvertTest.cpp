/*
 * Checks how rewarded videos, cash and car parts work together in the shop, and when the banner
 * appears. A request for cash or a part stays pending until a reward settles it, so the tests step
 * time to just before and just after each event and read money, saved levels and controller flags
 * on both sides. The tests that need a world without videos use a second fixture which sets the
 * fill rate to 0. Settings take effect for the first load only when they are set before Restart.
 */
#include "ShopFixture.h"
#include "engine/Ui.h"

namespace g22::test {
namespace {

TEST_F(ShopTest, CashVideoWatchedToTheEndPaysFiveThousand) {
  ASSERT_TRUE(h.Bool("ADSController.videoIsReady"));
  h.Press("RequestMoney");
  EXPECT_TRUE(Ads().AdvertShowing());
  // Partway through the video nothing is paid yet. By 5.2 s it has ended, and the balance goes
  // from 12000 to 17000.
  h.RunFor(2.0);
  EXPECT_TRUE(Object("advertScreen").ActiveSelf());
  EXPECT_EQ(Money(), 12000);
  h.RunFor(3.2);
  EXPECT_FALSE(Ads().AdvertShowing());
  EXPECT_EQ(Money(), 17000);
  h.Cmd("expect pref int MONEY 17000");
  EXPECT_FALSE(h.Bool("ADSController.IsRequestedCash"));
  EXPECT_FALSE(AdsController().IsCallPending("AdsWatchedCheck"));
  // the closed video is followed by a fresh load
  h.RunFor(1.1);
  EXPECT_TRUE(h.Bool("ADSController.videoIsReady"));
}

TEST_F(ShopTest, VideoClosedEarlyPaysNothingAndThePollGoesOn) {
  h.Call("ADSController.RequestMoney");
  h.RunFor(2.0);
  h.Cmd("advert close");
  // Long enough for a new video to load after the early close, while the cash request stays open
  // and its check stays scheduled.
  h.RunFor(3.0);
  EXPECT_EQ(Money(), 12000);
  EXPECT_TRUE(h.Bool("ADSController.IsRequestedCash"));
  EXPECT_TRUE(AdsController().IsCallPending("AdsWatchedCheck"));
  EXPECT_TRUE(h.Bool("ADSController.videoIsReady"));

  // the pending request is paid by the next video watched, once
  h.Call("ADSController.RequestMoney");
  h.RunFor(5.6);
  // Two requests were made but one reward is paid: 12000 + 5000, not 22000. The check is then no
  // longer scheduled.
  EXPECT_EQ(Money(), 17000);
  EXPECT_FALSE(AdsController().IsCallPending("AdsWatchedCheck"));
}

TEST_F(ShopTest, PartEarnedByVideoIsAppliedAfterTheReward) {
  OpenPartButtons("buttonsTurbo");
  h.Press("TurboLevel1");
  h.Step(2);
  h.Press("buttonWatchVideo");
  EXPECT_EQ(h.Str("@storeInfo.text"), "Compra efetuada");
  EXPECT_TRUE(Ads().AdvertShowing());
  h.RunFor(4.9);
  h.Cmd("expect pref int TURBOLEVELgol 0");
  // The level is written some time after the reward, not with it, so this runs to 5.6 s in total.
  // Money stays at 12000 because the video pays for the part.
  h.RunFor(0.7);
  h.Cmd("expect pref int TURBOLEVELgol 1");
  EXPECT_EQ(Money(), 12000);
}

TEST_F(ShopTest, TwoPartRequestsBeforeTheRewardPayOnlyTheLater) {
  h.Call("CustomizeCar.ReceivedPartRequested", "\"MOTOR\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "1");
  h.Call("CustomizeCar.PartForFree");
  // The second request replaces the pending part and level before any reward arrives. After the
  // video NOSLEVELgol is 3, and the motor's TORQUELEVELgol stays at 0.
  h.Call("CustomizeCar.ReceivedPartRequested", "\"NITRO\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "3");
  h.Call("CustomizeCar.PartForFree");
  h.RunFor(6.0);
  h.Cmd("expect pref int TORQUELEVELgol 0");
  h.Cmd("expect pref int NOSLEVELgol 3");
}

// Replaces the set-up of ShopTest instead of adding to it. The fill rate has to be set before
// Restart so that the first load of the new run already fails, and the 1.5 s leave time for that
// failure to arrive.
class NoFillTest : public ShopTest {
 protected:
  void SetUp() override {
    h.Cmd("set ads_fillRate 0");
    h.Restart();
    h.RunFor(1.5);
  }
};

TEST_F(NoFillTest, PaidPartIsAppliedWithoutAnyVideo) {
  ASSERT_FALSE(h.Bool("ADSController.videoIsReady"));
  h.Call("CustomizeCar.ReceivedPartRequested", "\"CAMBIO\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "3");
  h.Call("CustomizeCar.BuyThisPart");
  // The price is taken at once, but the level is saved only between 0.45 and 0.55 s later. Code
  // that reads the level straight after buying still sees the old one.
  EXPECT_EQ(Money(), 12000 - 3300);
  h.RunFor(0.45);
  h.Cmd("expect pref int SHIFTLEVELgol 0");
  h.RunFor(0.1);
  h.Cmd("expect pref int SHIFTLEVELgol 3");
  EXPECT_FALSE(Ads().AdvertShowing());
}

TEST_F(NoFillTest, CashAskedWithoutAVideoIsPaidWithTheNextReward) {
  h.Press("RequestMoney");
  h.RunFor(2.0);
  EXPECT_EQ(Money(), 12000);
  EXPECT_TRUE(h.Bool("ADSController.IsRequestedCash"));
  EXPECT_FALSE(Ads().AdvertShowing());

  h.Call("CustomizeCar.ReceivedPartRequested", "\"MOTOR\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", "1");
  h.Call("CustomizeCar.BuyThisPart");
  // Buying a part without a video also counts as a reward, so the open cash request is settled in
  // the same call: 12000 - 1100 + 5000 = 15900.
  EXPECT_EQ(Money(), 12000 - 1100 + 5000);
  EXPECT_FALSE(h.Bool("ADSController.IsRequestedCash"));
  h.RunFor(0.6);
  h.Cmd("expect pref int TORQUELEVELgol 1");
}

// One failed load used to leave the whole run without videos; it is tried again after a few seconds.
TEST_F(NoFillTest, FailedLoadIsTriedAgain) {
  h.Cmd("expect log \"Rewarded video failed to load: no fill\"");
  EXPECT_TRUE(h.Bool("ADSController.isLocked"));
  h.Cmd("set ads_fillRate 1");
  h.Cmd("until ADSController.videoIsReady true 8");
  EXPECT_FALSE(h.Bool("ADSController.isLocked"));
}

// While no video is loaded the level buttons are recomputed at every physics step; once one is loaded they are
// left alone until something else refreshes them. A button greyed by hand on a stock car shows which happened.
TEST_F(NoFillTest, LevelButtonsAreRefreshedEveryStepOnlyWhileNoVideoIsLoaded) {
  Button* motor1 = Object("MotorLevel1").GetComponent<Button>();
  ASSERT_NE(motor1, nullptr);
  motor1->interactable = false;
  h.RunFor(0.02);
  EXPECT_TRUE(motor1->interactable);

  h.Cmd("set ads_fillRate 1");
  h.Cmd("until ADSController.videoIsReady true 8");
  h.RunFor(0.1);
  motor1->interactable = false;
  // One second is about 50 physics steps. A single refresh in that time would make the button
  // usable again.
  h.RunFor(1.0);
  EXPECT_FALSE(motor1->interactable);
}

TEST_F(ShopTest, BannerAtTheTopElevenSecondsAfterStart) {
  h.Restart();
  // Time counts from the Restart above, and the checks at 10.9 and 11.1 s bracket the eleven
  // seconds.
  h.RunFor(10.9);
  EXPECT_FALSE(Ads().BannerShown());
  h.RunFor(0.2);
  EXPECT_TRUE(Ads().BannerShown());
  EXPECT_EQ(Ads().BannerPosition(), AdPosition::Top);
  EXPECT_EQ(Ads().BannerAdUnitId(), "garagem22-banner-top");
  EXPECT_EQ(Ads().AppId(), "garagem22-app");
  EXPECT_TRUE(Ads().Initialized());
  EXPECT_FALSE(Object("noInternetAccessPanel").ActiveSelf());
}

// The shared video outlives a scene reload; only the new scene's controller may hear its events.
TEST_F(ShopTest, RewardAfterASceneReloadIsPaidOnce) {
  h.W().ReloadScene();
  h.RunFor(1.5);
  h.Call("ADSController.RequestMoney");
  h.RunFor(5.2);
  EXPECT_EQ(Money(), 17000);
  // The reloaded scene adds its own handler to the shared video, so the old one must be gone. With
  // two handlers the count would be 2.
  EXPECT_EQ(Ads().RewardedVideoInstance().OnAdRewarded.Count(), 1u);
}

TEST_F(ShopTest, LoadDelayAndVideoLengthComeFromTheSettings) {
  h.Cmd("set ads_loadDelay 3");
  h.Cmd("set ads_videoLength 2");
  h.Restart();
  // Readings at 2.9 and 3.1 s bracket the load delay of 3. The later ones at 1.9 and 2.1 s do the
  // same for the video length of 2.
  h.RunFor(2.9);
  EXPECT_FALSE(h.Bool("ADSController.videoIsReady"));
  h.RunFor(0.2);
  EXPECT_TRUE(h.Bool("ADSController.videoIsReady"));
  EXPECT_EQ(Ads().RewardedAdUnitId(), "garagem22-rewarded");
  h.Call("ADSController.RequestMoney");
  h.RunFor(1.9);
  EXPECT_EQ(Money(), 12000);
  h.RunFor(0.2);
  EXPECT_EQ(Money(), 17000);
}

TEST_F(ShopTest, CloseWithoutAnAdvertIsAnError) { EXPECT_FALSE(h.Try("advert close").ok); }

}  // namespace
}  // namespace g22::test

/*
 * Loads adverts and turns a watched rewarded video into cash or a tuning part. A request raises
 * IsRequestedCash or IsRequestedPart and goes to MostrarVideoObrigatorio, which shows the video
 * and starts AdsWatchedCheck. That check repeats itself until the reward event sets ADSOK, then
 * pays through BuyPartScript or CustomizeCar. Meanwhile FixedUpdate passes the video's load state
 * on to LockButtons, and a closed or failed video leads to a new load. Start has to run before a
 * video can be shown, because it sets mRewardedAd.
 */
#include "game/shop/ADSController.h"

#include "engine/World.h"
#include "game/garage/TuningLevelButtons.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/CustomizeCar.h"
#include "game/shop/LockButtons.h"
#include "services/ads/SimulatedAdNetwork.h"

namespace g22 {

void ADSController::Awake() { GetWorld().SetInstance(*this); }

AdNetwork* ADSController::Network() const { return GetWorld().GetService<AdNetwork>(); }

void ADSController::Start() {
  AdNetwork* network = Network();
  // With no network registered, the simulated one is installed, so the calls below have something
  // to work on.
  if (!network) network = InstallSimulatedAdNetwork(GetWorld());
  network->SetiOSAppPauseOnBackground(true);
  network->Initialize(appId);
  if (GameObject* panel = noInternetAccessPanel.Get()) panel->SetActive(false);
  mRewardedAd = &network->RewardedVideoInstance();
  // The handlers capture a Ref instead of this and resolve it on each event, so one that fires
  // after the controller is gone does nothing.
  Ref<ADSController> self(this);
  rewardedToken_ = mRewardedAd->OnAdRewarded.Add([self](RewardedVideo& sender, const AdReward& reward) {
    if (ADSController* ads = self.Get()) ads->HandleRewardBasedVideoRewarded(sender, reward);
  });
  closedToken_ = mRewardedAd->OnAdClosed.Add([self](RewardedVideo& sender) {
    if (ADSController* ads = self.Get()) ads->HandleRewardBasedVideoClosed(sender);
  });
  failedToken_ = mRewardedAd->OnAdFailedToLoad.Add([self](RewardedVideo& sender, const std::string& message) {
    if (ADSController* ads = self.Get()) ads->HandleRewardBasedVideoFailedToLoad(sender, message);
  });
  // Loading starts after the handlers are attached, so even an event raised inside LoadAd reaches
  // them.
  RequestRewardBasedVideo();
  RequestBanner();
}

// Without a network the video it handed out may be gone too, so the pointer is not followed.
// Clearing mRewardedAd at the end makes a second call harmless.
void ADSController::Unsubscribe() {
  // The shared video outlives a scene reload; the next scene's controller subscribes afresh.
  if (!mRewardedAd || !Network()) return;
  mRewardedAd->OnAdRewarded.Remove(rewardedToken_);
  mRewardedAd->OnAdClosed.Remove(closedToken_);
  mRewardedAd->OnAdFailedToLoad.Remove(failedToken_);
  mRewardedAd = nullptr;
}

void ADSController::OnDestroy() { Unsubscribe(); }

// SetLockButtons is repeated on every fixed step while no video is loaded, but SetUnlockButtons
// runs once per change from locked to loaded, with isLocked remembering the last state.
void ADSController::FixedUpdate() {
  bool loaded = mRewardedAd && mRewardedAd->IsLoaded();
  LockButtons* lock = GetWorld().GetInstance<LockButtons>();
  if (!loaded) {
    isLocked = true;
    videoIsReady = false;
    if (lock) lock->SetLockButtons();
  } else {
    videoIsReady = true;
    if (isLocked) {
      isLocked = false;
      if (lock) lock->SetUnlockButtons();
    }
  }
}

void ADSController::RequestMoney() {
  IsRequestedCash = true;
  MostrarVideoObrigatorio();
}

// The name and level wait in fields, where GetName and GetLevel give them out, since the later
// reward call carries no arguments.
void ADSController::RequestPart(std::string partName, int levelReq) {
  IsRequestedPart = true;
  tempPartName = std::move(partName);
  tempLevelRequested = levelReq;
  MostrarVideoObrigatorio();
}

// isFree has to be set before MostrarVideoObrigatorio, which then grants the part without a video.
void ADSController::RequestPartFree(std::string partName, int levelReq) {
  IsRequestedPart = true;
  tempPartName = std::move(partName);
  tempLevelRequested = levelReq;
  isFree = true;
  MostrarVideoObrigatorio();
}

// A free request sets ADSOK itself and clears isFree, so the waiver covers one request. Otherwise
// the video must be loaded now and also have been loaded at the last FixedUpdate; if not, nothing
// is shown.
void ADSController::MostrarVideoObrigatorio() {
  if (isFree) {
    ADSOK = true;
    isFree = false;
    AdsWatchedCheck();
  } else if (mRewardedAd && mRewardedAd->IsLoaded() && videoIsReady) {
    // With ADSOK still false this call pays nothing and just starts the half-second polling.
    AdsWatchedCheck();
    mRewardedAd->Show();
  }
}

// Polls for ADSOK every 0.5 s: a reward that comes 1.2 s after the first check is noticed by the
// one at 1.5 s. ADSOK is cleared before paying, so one reward event is spent once.
void ADSController::AdsWatchedCheck() {
  if (!ADSOK) {
    CallLater("AdsWatchedCheck", 0.5f);
    return;
  }
  ADSOK = false;
  World& w = GetWorld();
  if (auto* levels = w.GetInstance<TuningLevelButtons>()) levels->SetButtonLevels();
  if (IsRequestedCash) {
    IsRequestedCash = false;
    if (auto* wallet = w.GetInstance<BuyPartScript>()) wallet->GetMoreMoney(kCashReward);
    // Checks still queued by earlier requests are dropped, so they do not go on polling after the
    // payment.
    CancelCalls("AdsWatchedCheck");
  }
  if (IsRequestedPart) {
    IsRequestedPart = false;
    // Cash is paid at once, while a part follows half a second later through GiveReward.
    CallLater("GiveReward", 0.5f);
    CancelCalls("AdsWatchedCheck");
  }
}

void ADSController::GiveReward() {
  if (auto* customize = GetWorld().GetInstance<CustomizeCar>()) customize->ADSWatchedSuccessfully();
}

void ADSController::HandleRewardBasedVideoRewarded(RewardedVideo& /*sender*/, const AdReward& /*reward*/) {
  HandleRewardBasedVideoRewarded();
}

// Only raises the flag; the payment happens in the next AdsWatchedCheck.
void ADSController::HandleRewardBasedVideoRewarded() { ADSOK = true; }

void ADSController::HandleRewardBasedVideoClosed(RewardedVideo& /*sender*/) { HandleRewardBasedVideoClosed(); }

// A rewarded video can be shown once per load, so closing it starts loading the next.
void ADSController::HandleRewardBasedVideoClosed() { RequestRewardBasedVideo(); }

void ADSController::HandleRewardBasedVideoFailedToLoad(RewardedVideo& /*sender*/, const std::string& message) {
  GetWorld().LogLine("Rewarded video failed to load: " + message);
  // Without a retry a single failed load would leave the whole run without videos.
  CallLater("RequestRewardBasedVideo", kReloadAfterFailureSeconds);
}

void ADSController::RequestRewardBasedVideo() {
  AdNetwork* network = Network();
  if (!network) return;
  network->RewardedVideoInstance().LoadAd(AdRequest{}, rewardedID);
}

void ADSController::RequestBanner() {
  AdNetwork* network = Network();
  if (!network) return;
  mBannerAd = network->CreateBannerView(bannerID, AdSize::Banner, AdPosition::Top);
  mBannerAd->LoadAd(AdRequest{});
  // MostraBanner adds another second, so the banner appears about 11 s after the request.
  CallLater("MostraBanner", 10.0f);
}

void ADSController::MostraBanner() { CallLater("ShowBanner", 1.0f); }

void ADSController::ShowBanner() {
  if (mBannerAd) mBannerAd->Show();
}

// The names passed to CallLater in the code above are also listed here as operations, so a rename
// has to change both strings.
G22_REFLECT(ADSController) {
  t.Getter("Instance",
           [](const ADSController& a) { return Ref<ADSController>(a.GetWorld().GetInstance<ADSController>()); });
  t.Op("RequestMoney", &ADSController::RequestMoney);
  t.Op("MostrarVideoObrigatorio", &ADSController::MostrarVideoObrigatorio);
  t.Op("AdsWatchedCheck", &ADSController::AdsWatchedCheck);
  // The cast picks the overload without parameters; the bare name would be ambiguous.
  t.Op("HandleRewardBasedVideoRewarded",
       static_cast<void (ADSController::*)()>(&ADSController::HandleRewardBasedVideoRewarded));
  t.Op("HandleRewardBasedVideoClosed",
       static_cast<void (ADSController::*)()>(&ADSController::HandleRewardBasedVideoClosed));
  t.Op("GetName", &ADSController::GetName);
  t.Op("GetLevel", &ADSController::GetLevel);
  t.Op("RequestRewardBasedVideo", &ADSController::RequestRewardBasedVideo);
  t.Op("RequestBanner", &ADSController::RequestBanner);
  t.Op("MostraBanner", &ADSController::MostraBanner);
  t.Op("ShowBanner", &ADSController::ShowBanner);
  t.Op("GiveReward", &ADSController::GiveReward);
  t.Field("noInternetAccessPanel", &ADSController::noInternetAccessPanel);
  t.Field("IsRequestedCash", &ADSController::IsRequestedCash);
  t.Field("IsRequestedPart", &ADSController::IsRequestedPart);
  t.Field("tempPartName", &ADSController::tempPartName);
  t.Field("tempLevelRequested", &ADSController::tempLevelRequested);
  t.Field("ADSOK", &ADSController::ADSOK);
  t.Field("isLocked", &ADSController::isLocked);
  t.Field("isFree", &ADSController::isFree);
  t.Field("videoIsReady", &ADSController::videoIsReady);
  t.Field("bannerID", &ADSController::bannerID);
  t.Field("rewardedID", &ADSController::rewardedID);
  t.Field("appId", &ADSController::appId);
  // Only whether the advert object exists is exposed, not the pointer.
  t.Getter("mBannerAd", [](const ADSController& a) { return a.mBannerAd != nullptr; });
  t.Getter("mRewardedAd", [](const ADSController& a) { return a.mRewardedAd != nullptr; });
}

}  // namespace g22

// The banner and the rewarded videos: cash and tuning-part rewards, and the advert availability signal.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "services/ads/AdNetwork.h"

namespace g22 {

class ADSController : public Component {
  G22_COMPONENT(ADSController)

  static constexpr int kCashReward = 5000;
  // A failed load is tried again after this long, so one bad moment does not leave the run without videos.
  static constexpr float kReloadAfterFailureSeconds = 5.0f;

  ObjectRef noInternetAccessPanel;
  bool IsRequestedCash = false;
  bool IsRequestedPart = false;
  std::string tempPartName;
  int tempLevelRequested = 0;
  bool ADSOK = false;
  bool isLocked = false;
  bool isFree = false;
  bool videoIsReady = false;
  std::shared_ptr<BannerView> mBannerAd;
  RewardedVideo* mRewardedAd = nullptr;
  std::string bannerID;
  std::string rewardedID;
  std::string appId;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void RequestMoney();
  void RequestPart(std::string partName, int levelReq);
  void RequestPartFree(std::string partName, int levelReq);
  void MostrarVideoObrigatorio();
  void AdsWatchedCheck();
  void HandleRewardBasedVideoRewarded(RewardedVideo& sender, const AdReward& reward);
  void HandleRewardBasedVideoClosed(RewardedVideo& sender);
  // The same events without their sender and reward, which the game does not use (the console raises them).
  void HandleRewardBasedVideoRewarded();
  void HandleRewardBasedVideoClosed();
  void HandleRewardBasedVideoFailedToLoad(RewardedVideo& sender, const std::string& message);
  std::string GetName() const { return tempPartName; }
  int GetLevel() const { return tempLevelRequested; }

  void RequestRewardBasedVideo();
  void RequestBanner();
  void MostraBanner();
  void ShowBanner();
  void GiveReward();

 private:
  AdNetwork* Network() const;
  void Unsubscribe();
  uint64_t rewardedToken_ = 0;
  uint64_t closedToken_ = 0;
  uint64_t failedToken_ = 0;
};

}  // namespace g22

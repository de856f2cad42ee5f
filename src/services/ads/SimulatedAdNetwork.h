// A stand-in advertising network that runs inside the world: videos load after a delay of real time and may
// fail (fill rate), play for a set length and are shown by the front end as a full-screen overlay.
#pragma once

#include <memory>
#include <string>

#include "services/ads/AdNetwork.h"

namespace g22 {

class World;

class SimulatedAdNetwork : public AdNetwork {
 public:
  explicit SimulatedAdNetwork(World& world);
  ~SimulatedAdNetwork() override;

  void SetiOSAppPauseOnBackground(bool pause) override { pauseOnBackground_ = pause; }
  void Initialize(const std::string& appId) override;
  RewardedVideo& RewardedVideoInstance() override;
  std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size, AdPosition position) override;

  // What the front end draws and the console inspects.
  bool Initialized() const { return initialized_; }
  const std::string& AppId() const { return appId_; }
  bool PauseOnBackground() const { return pauseOnBackground_; }
  bool AdvertShowing() const;
  float AdvertSecondsLeft() const;
  bool VideoLoading() const;
  const std::string& RewardedAdUnitId() const;
  bool BannerShown() const;
  AdPosition BannerPosition() const;
  std::string BannerAdUnitId() const;

  // The player closes the advert before its end: only the closed event follows. False when none is showing.
  bool CloseAdvert();

 private:
  class Video;
  class Banner;
  World& world_;
  std::shared_ptr<Video> video_;
  std::weak_ptr<Banner> banner_;
  std::string appId_;
  bool initialized_ = false;
  bool pauseOnBackground_ = false;
};

// Puts the stand-in into the world unless a network is there already (a test may bring its own).
SimulatedAdNetwork* InstallSimulatedAdNetwork(World& world);

}  // namespace g22

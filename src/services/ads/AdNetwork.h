// The advertising network as the game sees it: initialisation, one shared rewarded video, banner views.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace g22 {

class Settings;

struct AdRequest {};

struct AdReward {
  std::string type;
  double amount = 0;
};

enum class AdSize { Banner };
enum class AdPosition { Top, Bottom };

// Listeners of one event, each under the token it was added with; called in the order they were added.
template <class... Args>
class AdEvent {
 public:
  uint64_t Add(std::function<void(Args...)> fn) {
    uint64_t token = next_++;
    listeners_[token] = std::move(fn);
    return token;
  }
  void Remove(uint64_t token) { listeners_.erase(token); }
  void Raise(Args... args) {
    auto copy = listeners_;
    for (auto& [token, fn] : copy) {
      if (listeners_.count(token)) fn(args...);
    }
  }
  size_t Count() const { return listeners_.size(); }

 private:
  std::map<uint64_t, std::function<void(Args...)>> listeners_;
  uint64_t next_ = 1;
};

class RewardedVideo {
 public:
  virtual ~RewardedVideo() = default;
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  // Raised on the main thread.
  AdEvent<RewardedVideo&, const AdReward&> OnAdRewarded;
  AdEvent<RewardedVideo&> OnAdClosed;
  AdEvent<RewardedVideo&, const std::string&> OnAdFailedToLoad;
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
  virtual void Initialize(const std::string& appId) = 0;
  // The one rewarded-video object shared by the whole game.
  virtual RewardedVideo& RewardedVideoInstance() = 0;
  virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                       AdPosition position) = 0;
};

// The console variables of the advertising network: ids, load delay, fill rate, video length.
void DefineAdsSettings(Settings& settings);

}  // namespace g22

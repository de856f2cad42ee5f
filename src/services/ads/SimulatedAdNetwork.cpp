/*
 * Plays the part of an advertising network with a small state machine driven by the world's clock
 * and its posted callbacks. LoadAd and Show stamp a start and a length, and Advance ends the state
 * once that time has passed and raises the matching events. The network object passes status
 * queries on to its single video and watches the newest banner through a weak pointer, so the
 * caller that asked for a banner owns it.
 */
#include "services/ads/SimulatedAdNetwork.h"

#include <algorithm>

#include "engine/Settings.h"
#include "engine/World.h"

namespace g22 {

namespace {

// The fallback covers both a world without settings and a name that was never defined.
float SettingOr(const World& world, const char* name, float fallback) {
  const Settings* s = world.GetSettings();
  return s && s->Has(name) ? s->GetFloat(name) : fallback;
}

}  // namespace

// One rewarded video at a time: idle, loading, loaded, showing. Time is the world's real time, checked by a
// callback that re-posts itself every frame while a load or a video is under way, so every event reaches the
// game at the start of a frame, on the main thread, in a fixed order.
class SimulatedAdNetwork::Video : public RewardedVideo, public std::enable_shared_from_this<Video> {
 public:
  enum class State { Idle, Loading, Loaded, Showing };

  explicit Video(World& world) : world_(world) {}

  void LoadAd(const AdRequest& /*request*/, const std::string& adUnitId) override {
    // A call outside Idle is dropped whole: the unit id and the running timer stay as they were.
    if (state_ == State::Loading || state_ == State::Loaded || state_ == State::Showing) return;
    adUnitId_ = adUnitId;
    float fill = std::clamp(SettingOr(world_, "ads_fillRate", 1.0f), 0.0f, 1.0f);
    // Only an uncertain load draws from the world's generator, so a full fill rate leaves its sequence alone.
    willFill_ = fill >= 1.0f || (fill > 0.0f && world_.Rng().Value01() < fill);
    state_ = State::Loading;
    // A load started at 10 s with a delay of 0.25 is due at 10.25 s. Its outcome is already fixed
    // in willFill_, but callers learn it only then.
    stateStart_ = world_.RealTime();
    stateLength_ = std::max(0.0f, SettingOr(world_, "ads_loadDelay", 0.25f));
    Pump();
  }

  bool IsLoaded() const override { return state_ == State::Loaded; }

  void Show() override {
    if (state_ != State::Loaded) return;
    state_ = State::Showing;
    stateStart_ = world_.RealTime();
    stateLength_ = std::max(0.0f, SettingOr(world_, "ads_videoLength", 5.0f));
    Pump();
  }

  // Going Idle at once makes a pending Advance find nothing to finish, so no reward is raised. The
  // closed event is posted instead of raised here, which keeps its listeners from running inside
  // the caller.
  bool Close() {
    if (state_ != State::Showing) return false;
    state_ = State::Idle;
    std::weak_ptr<Video> weak = weak_from_this();
    world_.Post([weak] {
      if (auto self = weak.lock()) self->OnAdClosed.Raise(*self);
    });
    return true;
  }

  State GetState() const { return state_; }
  float SecondsLeft() const {
    if (state_ != State::Showing && state_ != State::Loading) return 0;
    return static_cast<float>(std::max(0.0, stateStart_ + stateLength_ - world_.RealTime()));
  }
  const std::string& AdUnitId() const { return adUnitId_; }

 private:
  // Queues at most one callback. One left over from a closed video also serves a load started
  // before it runs.
  void Pump() {
    if (pumping_) return;
    pumping_ = true;
    // The weak pointer lets a callback outlive the video harmlessly. It needs the video to be
    // owned by a shared_ptr, otherwise it is empty and Advance would never run.
    std::weak_ptr<Video> weak = weak_from_this();
    world_.Post([weak] {
      if (auto self = weak.lock()) self->Advance();
    });
  }

  void Advance() {
    // Cleared before anything else, or Pump would return early and the state would never end.
    pumping_ = false;
    // The small tolerance keeps rounding in the sum from costing one more frame.
    bool due = world_.RealTime() + 1e-9 >= stateStart_ + stateLength_;
    if (state_ == State::Loading && due) {
      if (willFill_) {
        state_ = State::Loaded;
      } else {
        // Idle comes before the event so that a listener can call LoadAd again straight away.
        state_ = State::Idle;
        OnAdFailedToLoad.Raise(*this, "no fill");
      }
    } else if (state_ == State::Showing && due) {
      // Idle first here too, and the reward goes out before the closed event.
      state_ = State::Idle;
      OnAdRewarded.Raise(*this, AdReward{"coins", 1});
      OnAdClosed.Raise(*this);
    }
    // Reads the state afresh because a listener may have started a new load. That load has already
    // pumped, so pumping_ stops a second callback.
    if (state_ == State::Loading || state_ == State::Showing) Pump();
  }

  World& world_;
  State state_ = State::Idle;
  double stateStart_ = 0;
  float stateLength_ = 0;
  bool willFill_ = true;
  bool pumping_ = false;
  std::string adUnitId_;
};

// Loading and showing are independent flags, so the two calls may come in either order.
class SimulatedAdNetwork::Banner : public BannerView {
 public:
  Banner(std::string adUnitId, AdPosition position) : adUnitId_(std::move(adUnitId)), position_(position) {}
  void LoadAd(const AdRequest& /*request*/) override { loaded_ = true; }
  void Show() override { shown_ = true; }
  void Hide() override { shown_ = false; }
  bool Visible() const { return loaded_ && shown_; }
  AdPosition Position() const { return position_; }
  const std::string& AdUnitId() const { return adUnitId_; }

 private:
  std::string adUnitId_;
  AdPosition position_;
  bool loaded_ = false;
  bool shown_ = false;
};

SimulatedAdNetwork::SimulatedAdNetwork(World& world) : world_(world), video_(std::make_shared<Video>(world)) {}

SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::Initialize(const std::string& appId) {
  appId_ = appId;
  initialized_ = true;
}

RewardedVideo& SimulatedAdNetwork::RewardedVideoInstance() { return *video_; }

std::shared_ptr<BannerView> SimulatedAdNetwork::CreateBannerView(const std::string& adUnitId, AdSize /*size*/,
                                                                 AdPosition position) {
  auto banner = std::make_shared<Banner>(adUnitId, position);
  // Replaces the previous banner in the status queries, though that one lives on while its owner
  // holds it.
  banner_ = banner;
  return banner;
}

bool SimulatedAdNetwork::AdvertShowing() const { return video_->GetState() == Video::State::Showing; }

float SimulatedAdNetwork::AdvertSecondsLeft() const { return AdvertShowing() ? video_->SecondsLeft() : 0.0f; }

bool SimulatedAdNetwork::VideoLoading() const { return video_->GetState() == Video::State::Loading; }

const std::string& SimulatedAdNetwork::RewardedAdUnitId() const { return video_->AdUnitId(); }

bool SimulatedAdNetwork::BannerShown() const {
  auto b = banner_.lock();
  return b && b->Visible();
}

AdPosition SimulatedAdNetwork::BannerPosition() const {
  auto b = banner_.lock();
  return b ? b->Position() : AdPosition::Top;
}

std::string SimulatedAdNetwork::BannerAdUnitId() const {
  auto b = banner_.lock();
  return b ? b->AdUnitId() : std::string();
}

bool SimulatedAdNetwork::CloseAdvert() { return video_->Close(); }

SimulatedAdNetwork* InstallSimulatedAdNetwork(World& world) {
  // Returns null when the network already present is of another kind.
  if (AdNetwork* existing = world.GetService<AdNetwork>()) return dynamic_cast<SimulatedAdNetwork*>(existing);
  auto network = std::make_shared<SimulatedAdNetwork>(world);
  // Taken before the move below empties the shared pointer.
  SimulatedAdNetwork* raw = network.get();
  world.SetService<AdNetwork>(std::move(network));
  return raw;
}

}  // namespace g22

/*
 * Chooses the backend from console variables and puts it behind one service object that stays
 * installed in the world. Each request first passes through Current, which compares the settings
 * with those the inner service was built from, rebuilds it on a difference, and then gets the
 * request and its callbacks forwarded to the result. The session belongs to the inner service, so
 * a rebuild starts logged out.
 */
#include "engine/Settings.h"
#include "engine/World.h"
#include "services/backend/Backend.h"
#include "services/backend/HttpBackend.h"

namespace g22 {
namespace {

// The backend the settings name at the time of each call: the command line, the config file and the console
// may change backend_url after the world is made, and the next call goes to the new address.
class SettingsBackendService : public BackendService {
 public:
  explicit SettingsBackendService(World& world) : world_(world) {}

  void LoginWithCustomId(const std::string& customId, bool createAccount, ResultFn<LoginResult> onSuccess,
                         ErrorFn onError) override {
    Current().LoginWithCustomId(customId, createAccount, std::move(onSuccess), std::move(onError));
  }
  void UpdateUserTitleDisplayName(const std::string& displayName, ResultFn<std::string> onSuccess,
                                  ErrorFn onError) override {
    Current().UpdateUserTitleDisplayName(displayName, std::move(onSuccess), std::move(onError));
  }
  void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, std::function<void()> onSuccess,
                              ErrorFn onError) override {
    Current().UpdatePlayerStatistics(statistics, std::move(onSuccess), std::move(onError));
  }
  void GetPlayerStatistics(const std::vector<std::string>& names, ResultFn<std::vector<StatisticValue>> onSuccess,
                           ErrorFn onError) override {
    Current().GetPlayerStatistics(names, std::move(onSuccess), std::move(onError));
  }
  void GetLeaderboard(const LeaderboardRequest& request, ResultFn<std::vector<LeaderboardEntry>> onSuccess,
                      ErrorFn onError) override {
    Current().GetLeaderboard(request, std::move(onSuccess), std::move(onError));
  }
  void GetRelayToken(ResultFn<RelayTokenResult> onSuccess, ErrorFn onError) override {
    Current().GetRelayToken(std::move(onSuccess), std::move(onError));
  }
  // The two queries skip Current, so they describe the service of the last request: false and an
  // empty result before the first one, and the old session after a settings change until the next
  // request.
  bool IsLoggedIn() const override { return inner_ && inner_->IsLoggedIn(); }
  RelayTokenResult LastRelayToken() const override { return inner_ ? inner_->LastRelayToken() : RelayTokenResult{}; }

 private:
  // Returns the service that matches the present settings. Title id and timeout count as well as
  // the address, because the client takes them only at construction: raising backend_timeout from
  // 5 to 10 makes the next request build a new client, which has to log in again. The reference
  // holds until the next rebuild.
  BackendService& Current() {
    Settings* settings = world_.GetSettings();
    HttpBackendConfig config;
    if (settings) {
      config = {settings->GetString("backend_url"), settings->GetString("backend_titleId"),
                settings->GetFloat("backend_timeout")};
    }
    if (!inner_ || config.url != config_.url || config.titleId != config_.titleId ||
        config.timeoutSeconds != config_.timeoutSeconds) {
      inner_.reset();  // a client for the old address stops before the new one starts
      // Captures the world rather than this object, so a copy held by the inner service depends
      // only on the world.
      auto post = [&world = world_](std::function<void()> fn) { world.Post(std::move(fn)); };
      if (config.url.empty()) inner_ = std::make_unique<NoBackendService>(post);
      else inner_ = std::make_unique<HttpBackendService>(config, post, &world_.GetLog());
      config_ = config;
    }
    return *inner_;
  }

  World& world_;
  HttpBackendConfig config_;
  std::unique_ptr<BackendService> inner_;
};

}  // namespace

void DefineBackendSettings(Settings& settings) {
  settings.Define("backend_url", std::string("http://127.0.0.1:7722"),
                  "game backend address (empty: play without a backend)");
  settings.Define("backend_titleId", std::string("G22"), "the game's title id on the backend");
  settings.Define("backend_timeout", 5.0f, "seconds a backend call may take before it fails", 0.1, 120);
}

void InstallBackend(World& world) {
  if (world.GetService<BackendService>() != nullptr) return;
  world.SetService<BackendService>(std::make_shared<SettingsBackendService>(world));
}

}  // namespace g22

// The backend client over HTTP + JSON: one worker thread with a keep-alive connection sends the calls in the
// order they were made; their answers come back through a main-thread queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/backend/Backend.h"

namespace g22 {

class Log;

struct HttpBackendConfig {
  std::string url;  // http://host:port
  std::string titleId;
  double timeoutSeconds = 5;
};

class HttpBackendService : public BackendService {
 public:
  // `post` hands a callback to the main thread (World::Post); `log` gets one line per failed call.
  HttpBackendService(HttpBackendConfig config, std::function<void(std::function<void()>)> post, Log* log);
  ~HttpBackendService() override;

  void LoginWithCustomId(const std::string& customId, bool createAccount, ResultFn<LoginResult> onSuccess,
                         ErrorFn onError) override;
  void UpdateUserTitleDisplayName(const std::string& displayName, ResultFn<std::string> onSuccess,
                                  ErrorFn onError) override;
  void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, std::function<void()> onSuccess,
                              ErrorFn onError) override;
  void GetPlayerStatistics(const std::vector<std::string>& names, ResultFn<std::vector<StatisticValue>> onSuccess,
                           ErrorFn onError) override;
  void GetLeaderboard(const LeaderboardRequest& request, ResultFn<std::vector<LeaderboardEntry>> onSuccess,
                      ErrorFn onError) override;
  void GetRelayToken(ResultFn<RelayTokenResult> onSuccess, ErrorFn onError) override;
  bool IsLoggedIn() const override;
  RelayTokenResult LastRelayToken() const override;

 private:
  struct Worker;
  struct Reply;
  struct MainState;
  // Queues a POST of `body` (JSON text) to `path`; `onReply` runs on the main thread with the answer.
  void Send(std::string path, std::string body, bool needsTicket, std::function<void(const Reply&)> onReply);

  std::shared_ptr<MainState> main_;
  std::unique_ptr<Worker> worker_;
};

// The service of a game without a backend: every call fails (on the main thread) with "no_backend".
class NoBackendService : public BackendService {
 public:
  explicit NoBackendService(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
  void LoginWithCustomId(const std::string&, bool, ResultFn<LoginResult>, ErrorFn onError) override { Fail(onError); }
  void UpdateUserTitleDisplayName(const std::string&, ResultFn<std::string>, ErrorFn onError) override {
    Fail(onError);
  }
  void UpdatePlayerStatistics(const std::vector<StatisticUpdate>&, std::function<void()>, ErrorFn onError) override {
    Fail(onError);
  }
  void GetPlayerStatistics(const std::vector<std::string>&, ResultFn<std::vector<StatisticValue>>,
                           ErrorFn onError) override {
    Fail(onError);
  }
  void GetLeaderboard(const LeaderboardRequest&, ResultFn<std::vector<LeaderboardEntry>>, ErrorFn onError) override {
    Fail(onError);
  }
  void GetRelayToken(ResultFn<RelayTokenResult>, ErrorFn onError) override { Fail(onError); }
  bool IsLoggedIn() const override { return false; }
  RelayTokenResult LastRelayToken() const override { return {}; }

 private:
  void Fail(const ErrorFn& onError) {
    if (!onError) return;
    post_([onError] { onError(BackendError{0, "no_backend", "no backend is configured (backend_url is empty)", 0}); });
  }
  std::function<void(std::function<void()>)> post_;
};

}  // namespace g22

// The game backend as the game sees it: a custom-id login, the title display name, player statistics, the
// leaderboard, and the token that admits the player to the relay. Every call answers exactly once, through
// its success or its error callback, on the main thread (the world's queue), a frame or more later.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace g22 {

class Settings;
class World;

struct BackendError {
  int httpStatus = 0;  // 0: no answer at all (no server, timeout, no backend configured)
  std::string code;    // the server's error code, or "unreachable", "not_logged_in", "no_backend", "bad_answer"
  std::string message;
  int retryAfterSeconds = 0;
};

struct LoginResult {
  std::string playerId;
  bool newlyCreated = false;
};

struct StatisticUpdate {
  std::string name;
  int64_t value = 0;
};

struct StatisticValue {
  std::string name;
  int64_t value = 0;
};

struct LeaderboardRequest {
  std::string statisticName;
  int startPosition = 0;
  int maxResultsCount = 30;  // at most 100
};

struct LeaderboardEntry {
  int position = 0;  // 0 for the first place
  std::string playerId;
  std::string displayName;
  int64_t statValue = 0;
};

struct RelayTokenResult {
  std::string token;
  int64_t expiresAt = 0;  // Unix seconds
};

class BackendService {
 public:
  using ErrorFn = std::function<void(const BackendError&)>;
  template <class T>
  using ResultFn = std::function<void(const T&)>;

  virtual ~BackendService() = default;

  // Logs in with the title id of the settings; from then on the service acts for that account.
  virtual void LoginWithCustomId(const std::string& customId, bool createAccount, ResultFn<LoginResult> onSuccess,
                                 ErrorFn onError) = 0;
  // Answers the name as the server keeps it (trimmed).
  virtual void UpdateUserTitleDisplayName(const std::string& displayName, ResultFn<std::string> onSuccess,
                                          ErrorFn onError) = 0;
  virtual void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, std::function<void()> onSuccess,
                                      ErrorFn onError) = 0;
  // Empty `names`: all of the player's statistics.
  virtual void GetPlayerStatistics(const std::vector<std::string>& names,
                                   ResultFn<std::vector<StatisticValue>> onSuccess, ErrorFn onError) = 0;
  virtual void GetLeaderboard(const LeaderboardRequest& request, ResultFn<std::vector<LeaderboardEntry>> onSuccess,
                              ErrorFn onError) = 0;
  // A fresh relay token (the login also brings one: LastRelayToken).
  virtual void GetRelayToken(ResultFn<RelayTokenResult> onSuccess, ErrorFn onError) = 0;

  // Main thread: whether a login has succeeded, and the relay token it (or GetRelayToken) brought.
  virtual bool IsLoggedIn() const = 0;
  virtual RelayTokenResult LastRelayToken() const = 0;
};

// The console variables: backend_url, backend_titleId, backend_timeout.
void DefineBackendSettings(Settings& settings);

// Installs the backend of the world's settings, read at each call: the HTTP client for backend_url, or, when
// it is empty, a service whose every call fails with "no_backend". Changing backend_url drops the session
// (log in again). Leaves a service already installed (a test's own) in place.
void InstallBackend(World& world);

}  // namespace g22

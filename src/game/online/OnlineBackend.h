// What the online component asks of the game backend: login, display name, statistics and the leaderboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace g22 {

// Declares the backend as an abstract interface whose requests answer through callbacks: each call
// takes one handler for success and one for failure. Results arrive in the small plain structs,
// while every failure is reported as a BackendError. Its Describe puts the code before the
// message, as in "Timeout: no reply", and gives the message alone when the code is empty.
struct BackendError {
  int status = 0;
  std::string code;
  std::string message;
  std::string Describe() const { return code.empty() ? message : code + ": " + message; }
};
struct BackendLoginResult {
  std::string playerId;
};
struct BackendStatistic {
  std::string name;
  int32_t value = 0;
};
struct BackendLeaderboardEntry {
  int position = 0;
  std::string playerId;
  std::string displayName;
  int32_t value = 0;
};

class BackendService {
 public:
  using Error = std::function<void(const BackendError&)>;
  // Virtual so that deleting an implementation through a BackendService pointer runs the
  // implementation's own destructor.
  virtual ~BackendService() = default;
  virtual void LoginWithCustomId(const std::string& customId, bool createAccount,
                                 std::function<void(const BackendLoginResult&)> ok, Error err) = 0;
  virtual void UpdateUserTitleDisplayName(const std::string& name, std::function<void()> ok, Error err) = 0;
  virtual void UpdatePlayerStatistics(const std::vector<BackendStatistic>& statistics, std::function<void()> ok,
                                      Error err) = 0;
  virtual void GetPlayerStatistics(std::function<void(const std::vector<BackendStatistic>&)> ok, Error err) = 0;
  virtual void GetLeaderboard(const std::string& statistic, int startPosition, int maxResults,
                              std::function<void(const std::vector<BackendLeaderboardEntry>&)> ok, Error err) = 0;
};

}  // namespace g22

// The backend's request handlers: login, display name, statistics, leaderboard and the relay token, over a
// store. The HTTP layer only moves requests and answers in and out; everything a client sends is checked here.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "RateLimiter.h"
#include "Store.h"

namespace g22::server {

// How one statistic is kept: how writes combine, which values one write may carry, how often an account
// may write it.
struct StatisticRule {
  Aggregation aggregation = Aggregation::kLast;
  int64_t minPerWrite = 0;
  int64_t maxPerWrite = 0;
  double writesPerMinute = 30;
};

struct BackendConfig {
  // Statistics not listed here are refused.
  std::map<std::string, StatisticRule> statistics{{"Ranking", {Aggregation::kSum, 0, 100, 30}}};
  int64_t ticketIdleSeconds = 24 * 3600;
  int64_t ticketLifetimeSeconds = 30 * 24 * 3600;
  int64_t relayTokenSeconds = 15 * 60;
  // Requests per second one address may make (bursts of twice that); 0 turns the limit off.
  double requestsPerSecondPerAddress = 50;
  std::string relayKey;
  // How long a leaderboard page is answered from memory. This process's own writes drop the copies at once;
  // another process's writes show within this time.
  int boardCacheMilliseconds = 1000;
};

struct Request {
  std::string path;
  std::string body;
  std::string authorization;  // the Authorization header, "" when absent
  std::string remoteAddress;
};

struct Response {
  int status = 200;
  std::string body;
  int retryAfterSeconds = 0;  // sent as Retry-After when > 0
};

// Unix seconds; tests give their own clock.
using Clock = std::function<int64_t()>;
int64_t SystemClock();

class Backend {
 public:
  Backend(std::unique_ptr<Store> store, BackendConfig config, Clock clock = SystemClock);

  // Every path the backend answers, for the HTTP layer's routes and the fuzz targets.
  static const char* const kPaths[];

  // Thread-safe: the HTTP layer calls it from its worker threads.
  Response Handle(const Request& request);

  Store& GetStore() { return *store_; }

 private:
  struct Session {
    std::string playerId;
    std::string titleId;
  };
  Response Login(const Request& r);
  Response SetDisplayName(const Request& r, const Session& s);
  Response UpdateStatistics(const Request& r, const Session& s);
  Response GetStatistics(const Request& r, const Session& s);
  Response Leaderboard(const Request& r, const Session& s);
  Response PlayerPosition(const Request& r, const Session& s);
  Response RelayToken(const Session& s);
  // The session of the request's ticket, or the error to answer.
  std::optional<Session> Authenticate(const Request& r, Response& error);

  struct CachedBoard {
    int64_t atMs = 0;
    std::string body;
  };
  void ForgetBoards();

  std::unique_ptr<Store> store_;
  BackendConfig config_;
  std::mutex boardsMutex_;
  std::unordered_map<std::string, CachedBoard> boards_;
  Clock clock_;
  std::atomic<int64_t> lastPurge_{0};
  RateLimiter perAddress_;
  RateLimiter perAccountWrites_;
};

// The JSON error every refusal answers: {"error":{"code":...,"message":...}}.
Response ErrorResponse(int status, const std::string& code, const std::string& message);

}  // namespace g22::server

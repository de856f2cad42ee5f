// Token buckets by key (an address, an account), refilled with time; old keys are dropped as they go idle.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace g22::server {

class RateLimiter {
 public:
  // `ratePerSecond` tokens flow in each second up to `burst`; a rate of 0 lets everything through.
  RateLimiter(double ratePerSecond, double burst) : rate_(ratePerSecond), burst_(burst) {}

  // Takes one token of `key` at time `nowSeconds`; false, and the seconds until one is there, when empty.
  bool Take(const std::string& key, double nowSeconds, int* retryAfterSeconds);
  // For limits whose rate differs per key (a statistic's own writes per minute).
  bool Take(const std::string& key, double nowSeconds, double ratePerSecond, double burst, int* retryAfterSeconds);

 private:
  struct Bucket {
    double tokens = 0;
    double updated = 0;
  };
  void DropIdle(double nowSeconds);

  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  double lastSweep_ = 0;
};

}  // namespace g22::server

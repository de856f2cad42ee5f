/*
 * Refills a key's bucket on demand from the time since its last call, so no timer runs; one mutex
 * covers refill, spending and sweep.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace g22::server {

bool RateLimiter::Take(const std::string& key, double now, int* retryAfter) {
  return Take(key, now, rate_, burst_, retryAfter);
}

bool RateLimiter::Take(const std::string& key, double now, double rate, double burst, int* retryAfter) {
  if (rate <= 0) return true;
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ > 60 || buckets_.size() > 100000) DropIdle(now);
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst, b.tokens + (now - b.updated) * rate);
    // An older `now` must not move the stamp back, or the same seconds would be credited twice.
    b.updated = std::max(b.updated, now);
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // Rounded up: 0.5 tokens at a rate of 0.2 is 2.5 seconds short, reported as 3.
  if (retryAfter) *retryAfter = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate)));
  return false;
}

// The caller must already hold `mutex_`.
void RateLimiter::DropIdle(double now) {
  lastSweep_ = now;
  // A bucket idle for long enough to be full again is the same as no bucket.
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (now - it->second.updated > 3600) it = buckets_.erase(it);
    else ++it;
  }
}

}  // namespace g22::server

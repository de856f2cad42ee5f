#include "services/multiplayer/ClockEstimate.h"

#include <ctime>

namespace g22 {

namespace {
constexpr int64_t kWrapUs = int64_t{1} << 32;  // one wrap of the 32-bit millisecond clock, in ms
}

int64_t LocalMonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void ClockEstimate::AddSample(int64_t sentUs, uint32_t serverMs, int64_t receivedUs) {
  if (receivedUs < sentUs) return;
  int64_t midUs = sentUs + (receivedUs - sentUs) / 2;
  // The relay truncates to whole ms, so its true time lies half a millisecond on average past the figure.
  int64_t serverUs = static_cast<int64_t>(serverMs) * 1000 + 500;
  int64_t localMs = (midUs / 1000) % kWrapUs;
  int64_t offset = serverUs - (localMs * 1000 + midUs % 1000);
  // Keep the offset in one wrap around zero so samples either side of a wrap agree.
  const int64_t half = kWrapUs * 1000 / 2;
  if (offset > half) offset -= kWrapUs * 1000;
  if (offset < -half) offset += kWrapUs * 1000;
  trips_.push_back({receivedUs - sentUs, offset});
  if (static_cast<int>(trips_.size()) > kWindow) trips_.pop_front();
  ++samples_;
  const Trip* best = &trips_.front();
  for (const Trip& t : trips_) {
    if (t.rttUs < best->rttUs) best = &t;
  }
  offsetUs_ = best->offsetUs;
}

uint32_t ClockEstimate::ServerMsAt(int64_t localUs) const {
  if (samples_ == 0) return 0;
  int64_t us = localUs + offsetUs_;
  int64_t ms = us >= 0 ? us / 1000 : (us - 999) / 1000;
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

}  // namespace g22

// The relay's clock as seen from here, from ping round trips: the offset of the quickest recent trip (the
// least skewed by queueing), read so that it never runs backwards.
#pragma once

#include <cstdint>
#include <deque>

namespace g22 {

class ClockEstimate {
 public:
  static constexpr int kWindow = 16;
  static constexpr int kEnough = 8;

  // A round trip: sent at `sentUs`, answered at the relay's `serverMs`, received at `receivedUs` (local µs).
  void AddSample(int64_t sentUs, uint32_t serverMs, int64_t receivedUs);
  int Samples() const { return samples_; }
  bool Ready() const { return samples_ >= kEnough; }
  // The relay's milliseconds at local time `localUs`; 0 before the first sample.
  uint32_t ServerMsAt(int64_t localUs) const;

 private:
  struct Trip {
    int64_t rttUs;
    int64_t offsetUs;  // server µs minus local µs, modulo the 32-bit millisecond wrap
  };
  std::deque<Trip> trips_;
  int samples_ = 0;
  int64_t offsetUs_ = 0;
};

// Local monotonic microseconds (the same clock the relay counts its milliseconds on).
int64_t LocalMonotonicUs();

}  // namespace g22

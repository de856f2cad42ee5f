// The last states of a remote object, and its pose at any moment of the room's clock: interpolated between
// the two states around it, extrapolated briefly from the newest one's velocity when a state is late or lost.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/Math.h"

namespace g22 {

struct Snapshot {
  int32_t time = 0;  // the room's clock in ms, wrapping
  Vec3 position;
  Quat rotation;
  Vec3 velocity;
};

class SnapshotBuffer {
 public:
  static constexpr size_t kCapacity = 32;

  // States that arrive older than the newest kept are dropped (the stream is sequenced).
  bool Push(const Snapshot& s);
  // False while the buffer is empty. Before the oldest state the oldest pose; past the newest the newest
  // pose moved on by its velocity for at most `maxExtrapolationMs`.
  bool Sample(int32_t timeMs, float maxExtrapolationMs, Vec3& position, Quat& rotation) const;
  size_t Size() const { return states_.size(); }
  void Clear() { states_.clear(); }

 private:
  std::deque<Snapshot> states_;
};

// Shortest-arc normalised blend of two rotations.
Quat Nlerp(Quat a, Quat b, float t);

}  // namespace g22

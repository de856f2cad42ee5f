/*
 * Keeps a short, time-ordered history of one object's states and turns any clock time into a pose.
 * Push admits only states newer than the last one, and Sample relies on that order to choose
 * between the oldest pose, a blend of two neighbours and a brief extrapolation. Times are compared
 * by signed wrapped difference, so order survives the clock's overflow while the times lie less
 * than 2^31 ms apart.
 */
#include "services/multiplayer/SnapshotBuffer.h"

#include <algorithm>
#include <cmath>

namespace g22 {
namespace {

// Milliseconds from a to b on the wrapping clock.
int32_t Since(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)); }

// Cubic Hermite between two states: follows the velocities, so a car through a bend stays on its arc.
Vec3 Hermite(const Snapshot& a, const Snapshot& b, float t) {
  // Velocities are per second, so the millisecond gap is scaled before it weights them.
  float dt = static_cast<float>(Since(a.time, b.time)) * 0.001f;
  float t2 = t * t, t3 = t2 * t;
  float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
  return a.position * h00 + a.velocity * (h10 * dt) + b.position * h01 + b.velocity * (h11 * dt);
}

}  // namespace

Quat Nlerp(Quat a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping b on a negative dot takes the shorter way round.
  float s = dot < 0 ? -1.0f : 1.0f;
  Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t, a.w + (s * b.w - a.w) * t};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (len <= 1e-9f) return b;
  return Quat{q.x / len, q.y / len, q.z / len, q.w / len};
}

bool SnapshotBuffer::Push(const Snapshot& s) {
  // An equal time is refused too, so neighbouring states always have a positive span.
  if (!states_.empty() && Since(states_.back().time, s.time) <= 0) return false;
  states_.push_back(s);
  while (states_.size() > kCapacity) states_.pop_front();
  return true;
}

bool SnapshotBuffer::Sample(int32_t timeMs, float maxExtrapolationMs, Vec3& position, Quat& rotation) const {
  if (states_.empty()) return false;
  const Snapshot& oldest = states_.front();
  const Snapshot& newest = states_.back();
  if (Since(oldest.time, timeMs) <= 0) {
    position = oldest.position;
    rotation = oldest.rotation;
    return true;
  }
  int32_t past = Since(newest.time, timeMs);
  if (past >= 0) {
    // With 300 ms past the newest and a limit of 250, the pose moves on by 0.25 s of velocity; a
    // negative limit counts as zero.
    float ahead = std::min(static_cast<float>(past), std::max(0.0f, maxExtrapolationMs)) * 0.001f;
    position = newest.position + newest.velocity * ahead;
    rotation = newest.rotation;
    return true;
  }
  // Going back from the newest, the first a at or before timeMs bounds it. For states at 1000 and
  // 1100, time 1025 gives t = 0.25.
  for (size_t i = states_.size() - 1; i > 0; --i) {
    const Snapshot& a = states_[i - 1];
    const Snapshot& b = states_[i];
    if (Since(a.time, timeMs) >= 0) {
      float span = static_cast<float>(Since(a.time, b.time));
      float t = span > 0 ? static_cast<float>(Since(a.time, timeMs)) / span : 1.0f;
      position = Hermite(a, b, t);
      rotation = Nlerp(a.rotation, b.rotation, t);
      return true;
    }
  }
  position = oldest.position;
  rotation = oldest.rotation;
  return true;
}

}  // namespace g22

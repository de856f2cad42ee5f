/*
 * Checks two pieces of multiplayer state transfer without a network. Values written to one stream
 * are taken out and read by a second, which must ask for the same types in the same order.
 * Timestamped car states then go into a buffer that is sampled at chosen times.
 */
#include <gtest/gtest.h>

#include "services/multiplayer/NetStream.h"
#include "services/multiplayer/SnapshotBuffer.h"

namespace g22 {
namespace {

TEST(NetStream, FiveTypedValuesReadBackInOrderAndAWrongTypeStopsTheRead) {
  NetStream out;
  out.SendNext(0.25f);
  out.SendNext(0.5f);
  out.SendNext(1.0f);
  out.SendNext(int32_t{3});
  out.SendNext(int32_t{2});
  NetStream in(out.TakeValues());
  float r = 0, g = 0, b = 0;
  int32_t wheel = 0, susp = 0;
  EXPECT_TRUE(in.ReceiveNext(r) && in.ReceiveNext(g) && in.ReceiveNext(b) && in.ReceiveNext(wheel) &&
              in.ReceiveNext(susp));
  EXPECT_EQ(r, 0.25f);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(susp, 2);

  // The third value is a float and would match, yet its read fails too: one mismatch ends the
  // stream. The error counts values from 1.
  NetStream written;
  written.SendNext(0.25f);
  written.SendNext(int32_t{7});
  written.SendNext(1.0f);
  NetStream wrong(written.TakeValues());
  float first = 0, second = -1, third = -1;
  EXPECT_TRUE(wrong.ReceiveNext(first));
  EXPECT_FALSE(wrong.ReceiveNext(second));
  EXPECT_EQ(second, -1) << "a failed read leaves the field as it was";
  EXPECT_FALSE(wrong.ReceiveNext(third)) << "the rest of the serialization is dropped";
  EXPECT_EQ(third, -1);
  EXPECT_EQ(wrong.Error(), "value 2: expected float, got int32");

  std::vector<NetValue> none;
  NetStream shortStream(none);
  int32_t x = 5;
  EXPECT_FALSE(shortStream.ReceiveNext(x));
  EXPECT_EQ(x, 5);
}

TEST(SnapshotBuffer, InterpolatesBetweenStatesExtrapolatesBrieflyAndCrossesTheClockWrap) {
  // With the second base, the states at 0 and 50 ms precede the wrap and those at 100 and 150
  // follow it, so the sample at 75 spans it.
  for (int32_t base : {1000, INT32_MAX - 60}) {
    SnapshotBuffer buffer;
    // Added as unsigned because signed overflow is undefined.
    auto at = [base](int32_t ms) { return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(ms)); };
    // A car driving +x at 10 m/s, one state every 50 ms.
    for (int i = 0; i < 4; ++i) {
      buffer.Push(Snapshot{at(i * 50), Vec3{0.5f * static_cast<float>(i), 0, 0}, Quat{}, Vec3{10, 0, 0}});
    }
    EXPECT_FALSE(buffer.Push(Snapshot{at(100), Vec3{}, Quat{}, Vec3{}})) << "an old state arriving late is dropped";
    Vec3 p;
    Quat q;
    ASSERT_TRUE(buffer.Sample(at(75), 250, p, q));
    EXPECT_NEAR(p.x, 0.75f, 1e-3f) << "base " << base;
    ASSERT_TRUE(buffer.Sample(at(200), 250, p, q));
    EXPECT_NEAR(p.x, 2.0f, 1e-3f) << "extrapolated 50 ms past the newest";
    // 850 ms past the newest state, but only 250 ms count: 10 m/s gives 2.5 m beyond 1.5.
    ASSERT_TRUE(buffer.Sample(at(1000), 250, p, q));
    EXPECT_NEAR(p.x, 1.5f + 2.5f, 1e-3f) << "extrapolation stops after its limit";
    // Before the oldest state, its position is held, not projected backwards.
    ASSERT_TRUE(buffer.Sample(at(-500), 250, p, q));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  }
  SnapshotBuffer empty;
  Vec3 p;
  Quat q;
  EXPECT_FALSE(empty.Sample(0, 100, p, q));
}

}  // namespace
}  // namespace g22

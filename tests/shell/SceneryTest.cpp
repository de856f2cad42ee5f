/*
 * Checks the moving and reacting parts of the scenery: platform, cameras, walker, cursor lock, hit
 * filter, traffic lights and blinking lamps. Some tests read objects that the scene already holds,
 * others build their own object and component in the same world. Input is set by hand and stays
 * set until it is cleared, so the number of frames run between the two decides how much movement
 * to expect. Timed checks allow a tolerance of about a frame or a physics step.
 */
#include <cmath>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "engine/Render.h"
#include "game/shell/CursorLock.h"
#include "game/shell/FlyCamera.h"
#include "game/shell/IgnoreUiRaycastWhenInactive.h"
#include "game/shell/LookAtCam.h"
#include "game/shell/MovePlayer.h"
#include "game/shell/OrientView.h"
#include "game/shell/TrafficLightControl.h"
#include "game/shell/lightBlink.h"

namespace g22::test {
namespace {

float Yaw(const GameObject& o) { return o.LocalRotation().EulerAngles().y; }

// The turn between two yaw readings, in (-180, 180].
float YawDelta(float from, float to) {
  // Adding 540 keeps the sum positive for readings in 0 to 360, because fmod would keep a negative
  // sign. From 350 to 10: -340 + 540 = 200, 200 mod 360 = 200, minus 180 gives a turn of 20
  // degrees across the wrap.
  float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
  return d;
}

class SceneryTest : public ShellTest {
 protected:
  // Sets the position before adding the component, so the component starts out where the test
  // wants it. One frame has already run when the reference is returned, which tests that count
  // frames or movement must allow for by reading their start values afterwards.
  template <class T>
  T& Place(const std::string& name, Vec3 position = {}) {
    GameObject& o = h.W().CreateObject(name);
    o.SetWorldPosition(position);
    T& c = o.AddComponent<T>();
    h.Step(1);
    return c;
  }
  Input& In() { return h.W().GetInput(); }
};

TEST_F(SceneryTest, PlatformTurnsFiveDegreesPerSecondOfGameTime) {
  GameObject& platform = Object("platform");
  float before = Yaw(platform);
  h.RunFor(1.0);
  // At 5 degrees per second a 0.02 s step turns 0.1 degree, so 0.11 lets one step more or less
  // pass.
  EXPECT_NEAR(YawDelta(before, Yaw(platform)), 5.0f, 0.11f);

  // Paused, ten real seconds are 0.3 s of game time.
  h.Call("GameController.PauseGame");
  // Read again after pausing, so the turn made in the first second is not counted twice.
  before = Yaw(platform);
  h.RunFor(10.0);
  EXPECT_NEAR(YawDelta(before, Yaw(platform)), 5.0f * 0.3f, 0.11f);
}

TEST_F(SceneryTest, FlyCameraPitchStopsAtStraightUpWhileYawKeepsGoing) {
  auto& fly = Place<FlyCamera>("flyCam", {0, 50, 0});
  In().SetAxis("Mouse Y", 10);  // 150 degrees a frame
  In().SetAxis("Mouse X", 20);  // 300 degrees a frame
  h.Step(3);
  In().SetAxis("Mouse Y", 0);
  In().SetAxis("Mouse X", 0);
  // Three frames of 150 degrees would make 450, but pitch is held at 90. Yaw is not wrapped at
  // 360, so it reaches 3 * 300 = 900.
  EXPECT_FLOAT_EQ(fly.rotationY, 90.0f);
  EXPECT_GE(fly.rotationX, 900.0f);
  EXPECT_NEAR(fly.Object().Forward().y, 1.0f, 1e-4f) << "looking straight up";

  // At 15 degrees per unit this asks for -1500 degrees in one frame, far more than the 180 between
  // the two limits, so the lower stop is reached at once.
  In().SetAxis("Mouse Y", -100);
  h.Step(1);
  In().SetAxis("Mouse Y", 0);
  EXPECT_FLOAT_EQ(fly.rotationY, -90.0f);
}

TEST_F(SceneryTest, FlyCameraMovesAFixedStepPerFrame) {
  auto& fly = Place<FlyCamera>("flyCam", {0, 50, 0});
  const Vec3 start = fly.Object().WorldPosition();
  In().SetAxis("Horizontal", 0);
  In().SetAxis("Vertical", 1);
  h.Step(2);
  In().SetAxis("Vertical", 0);
  // The distance is counted in frames, not seconds: two frames give twice moveSpeed whatever the
  // frame time.
  EXPECT_NEAR((fly.Object().WorldPosition() - start).z, 2 * fly.moveSpeed, 1e-3f);
}

TEST_F(SceneryTest, MovePlayerWalksFiveUnitsASecondAndOppositeKeysCancel) {
  auto& walker = Place<MovePlayer>("walker", {0, 50, 0});
  GameObject& o = walker.Object();
  Vec3 start = o.WorldPosition();
  h.Cmd("key w down");
  h.RunFor(1.0);
  h.Cmd("key w up");
  EXPECT_NEAR((o.WorldPosition() - start).z, 5.0f, 0.1f);
  EXPECT_NEAR((o.WorldPosition() - start).x, 0.0f, 1e-4f);

  start = o.WorldPosition();
  h.Cmd("key w down");
  // Each opposite pair mixes a letter with an arrow key, so the pairs cancel only if both key sets
  // feed the same movement.
  h.Cmd("key down down");
  h.Cmd("key a down");
  h.Cmd("key right down");
  h.RunFor(0.5);
  for (const char* k : {"w", "down", "a", "right"}) h.Cmd(std::string("key ") + k + " up");
  EXPECT_NEAR((o.WorldPosition() - start).Length(), 0.0f, 1e-4f);

  start = o.WorldPosition();
  h.Cmd("key left down");
  h.RunFor(1.0);
  h.Cmd("key left up");
  EXPECT_NEAR((o.WorldPosition() - start).x, -5.0f, 0.1f);
}

TEST_F(SceneryTest, OrientViewTurnsWithTheMouseInFrameTime) {
  auto& view = Place<OrientView>("viewer");
  const float before = Yaw(view.Object());
  In().SetAxis("Mouse X", 1);
  h.RunFor(0.5);
  In().SetAxis("Mouse X", 0);
  // One unit of mouse movement held for 0.5 s gives 45 degrees, or 90 per second. A 60 Hz frame is
  // then worth 1.5 degrees, which the tolerance of 2 covers.
  EXPECT_NEAR(YawDelta(before, Yaw(view.Object())), 45.0f, 2.0f);
}

TEST_F(SceneryTest, LookAtCamFacesTheMainCamera) {
  auto& face = Place<LookAtCam>("billboard", {5, 3, 7});
  h.Step(1);
  Camera* cam = MainCamera(h.W());
  ASSERT_NE(cam, nullptr);
  Vec3 toCam = (cam->Object().WorldPosition() - face.Object().WorldPosition()).Normalized();
  // The dot product of two unit vectors is 1 only when they point the same way, so this checks the
  // facing without comparing angles.
  EXPECT_NEAR(Dot(face.Object().Forward(), toCam), 1.0f, 1e-3f);
}

TEST_F(SceneryTest, CursorLocksOnAClickUntilEscape) {
  Place<CursorLock>("cursor");
  auto click = [&] { In().SetMouseButton(0, true); };
  auto escape = [&] { In().SetKey("escape", true); };
  // Must come after a Step. The press then lasts for exactly that frame, and the Step(5) checks
  // show what holds with no button or key down.
  auto release = [&] {
    In().SetMouseButton(0, false);
    In().SetKey("escape", false);
  };
  click();
  h.Step(1);
  release();
  EXPECT_TRUE(In().CursorLocked());
  h.Step(5);
  EXPECT_TRUE(In().CursorLocked());
  escape();
  h.Step(1);
  release();
  EXPECT_FALSE(In().CursorLocked());
  h.Step(5);
  EXPECT_FALSE(In().CursorLocked()) << "no lock without a new click";
  // With both inputs in the same frame Escape wins, whatever the state before it.
  click();
  escape();
  h.Step(1);
  release();
  EXPECT_FALSE(In().CursorLocked()) << "click and Escape in one frame";
}

TEST_F(SceneryTest, HiddenElementTakesNoPointerHits) {
  auto& filter = Place<IgnoreUiRaycastWhenInactive>("hitFilter");
  const HitTestFilter& asFilter = filter;
  EXPECT_TRUE(asFilter.IsRaycastLocationValid({10, 10, 0}));
  filter.Object().SetActive(false);
  EXPECT_FALSE(asFilter.IsRaycastLocationValid({10, 10, 0}));
}

// The order red, yellow, green matters, because Read and the constants in the traffic light test
// fill the fields by position. The defaulted comparison matches all three lamps, so a pattern with
// an extra lamp lit is not taken for a plain colour.
struct LampState {
  bool red, yellow, green;
  bool operator==(const LampState&) const = default;
};

LampState Read(const lightBox& box) {
  return {box.redLight->ActiveSelf(), box.yellowLight->ActiveSelf(), box.greenLight->ActiveSelf()};
}

TEST_F(SceneryTest, TrafficLightsNeverShowGreenBothWaysAndWaitOnYellowBetween) {
  auto* control = Object("TrafficLights").GetComponent<TrafficLightControl>();
  ASSERT_NE(control, nullptr);
  ASSERT_FALSE(control->xAxis.empty());
  ASSERT_FALSE(control->zAxis.empty());
  const LampState green{false, false, true}, red{true, false, false}, yellow{false, true, false};

  // Each phase as it is seen frame by frame: which direction may go, and for how long.
  struct Seen {
    char phase;  // 'X', 'Z' or 'W' (both waiting)
    double seconds;
  };
  std::vector<Seen> seen;
  // One cycle is green for X, both yellow, green for Z, both yellow: two light times and two
  // transition times.
  const double cycle = 2 * (control->lightTime + control->transitionTime);
  const double frame = 1.0 / 60.0;
  // Two cycles hold eight phases. The extra second carries the sampling past the last change, so
  // that at least eight entries are recorded even when it starts partway through a phase.
  for (double t = 0; t < 2 * cycle + 1; t += frame) {
    const LampState x = Read(*control->xAxis[0]), z = Read(*control->zAxis[0]);
    for (const auto& box : control->xAxis) ASSERT_EQ(Read(*box), x) << "one direction shows one colour";
    for (const auto& box : control->zAxis) ASSERT_EQ(Read(*box), z);
    ASSERT_FALSE(x.green && z.green) << "at " << t;
    char phase = '?';
    if (x == green && z == red) phase = 'X';
    if (x == red && z == green) phase = 'Z';
    if (x == yellow && z == yellow) phase = 'W';
    ASSERT_NE(phase, '?') << "at " << t;
    // Equal samples in a row are merged into one entry, and a new entry starts when the phase
    // changes. Each sample adds one frame, so seconds is the time the phase was seen.
    if (seen.empty() || seen.back().phase != phase) seen.push_back({phase, 0});
    seen.back().seconds += frame;
    h.Step(1);
  }

  ASSERT_GE(seen.size(), 8u);
  const std::string order = "XWZW";
  // The last entry is left out because the end of sampling cuts it short.
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // The expected order is rotated to begin at the first phase seen. Starting at Z, find gives 2,
    // so the next indexes are 3, 0 and 1: W, X, W.
    EXPECT_EQ(seen[i].phase, order[(order.find(seen[0].phase) + i) % 4]);
    // The first phase was already running when the sampling began.
    if (i == 0) continue;
    const double expected = seen[i].phase == 'W' ? control->transitionTime : control->lightTime;
    // Phases are measured in whole frames, so a change can be seen slightly early or late at
    // either end.
    EXPECT_NEAR(seen[i].seconds, expected, 2 * frame);
  }
}

TEST_F(SceneryTest, SignLampsTakeTurnsEvenAndOdd) {
  auto* blink = Object("BlinkLamps").GetComponent<lightBlink>();
  ASSERT_NE(blink, nullptr);
  ASSERT_TRUE(blink->alternateBlink);
  ASSERT_GE(blink->blinkLight.size(), 2u);
  // True when the lamps whose index has this parity are on and all others are off. One lamp out of
  // step makes it false for both parities.
  auto lampsOn = [&](size_t parity) {
    for (size_t i = 0; i < blink->blinkLight.size(); ++i) {
      if (blink->blinkLight[i]->ActiveSelf() != (i % 2 == parity)) return false;
    }
    return true;
  };
  // The set-up has already run for a while, so either half may be lit now. The later checks are
  // relative to this reading.
  const bool evenFirst = lampsOn(0);
  ASSERT_TRUE(evenFirst || lampsOn(1));
  h.RunFor(blink->blinkTime);
  EXPECT_TRUE(lampsOn(evenFirst ? 1 : 0));
  h.RunFor(blink->blinkTime);
  EXPECT_TRUE(lampsOn(evenFirst ? 0 : 1));
}

TEST_F(SceneryTest, LampsBlinkingTogetherAndAnEmptySetOnlyWaits) {
  GameObject& root = h.W().CreateObject("lamps");
  std::vector<ObjectRef> lamps;
  lamps.reserve(3);
  for (int i = 0; i < 3; ++i) lamps.push_back(h.W().CreateObject("lamp" + std::to_string(i), &root).Ref());
  auto& together = root.AddComponent<lightBlink>();
  together.blinkTime = 0.25f;
  together.blinkLight = lamps;
  GameObject& empty = h.W().CreateObject("noLamps");
  // Its lamp list stays empty while it runs through the same frames as the filled set.
  auto& idle = empty.AddComponent<lightBlink>();
  idle.blinkTime = 0.25f;
  h.Step(2);

  // False for a mixed set whichever state is asked for, so a lamp that lags behind fails the
  // check.
  auto all = [&](bool on) {
    for (const ObjectRef& l : lamps) {
      if (l->ActiveSelf() != on) return false;
    }
    return true;
  };
  EXPECT_TRUE(all(true));
  h.RunFor(0.25);
  EXPECT_TRUE(all(false));
  h.RunFor(0.25);
  EXPECT_TRUE(all(true));
  EXPECT_EQ(idle.i, 0);
}

}  // namespace
}  // namespace g22::test

// A race driven the way a player drives it: out of the garage onto the street, then steering, throttle and
// brake through the input axes only, round the circuit to the result.
#include <cmath>

#include "RaceFixture.h"

namespace g22::test {
namespace {

class PlayerDrivenRaceTest : public RaceTest {
 protected:
  static constexpr float kCornerSpeed = 20.0f;  // m/s
  static constexpr float kBraking = 6.0f;       // m/s2

  // Steers the player's car toward the next waypoint with the "Horizontal" axis and keeps its speed down
  // before corners with "Vertical", as a careful player would.
  void DriveOneFrame() {
    GameObject& car = Player();
    const auto& points = W().FindAny("Waypoints")->Children();
    Vec3 here = car.WorldPosition();
    Vec3 target = points[static_cast<size_t>(next)]->WorldPosition();
    Vec3 to{target.x - here.x, 0, target.z - here.z};
    if (to.Length() < 14.0f) {
      next = (next + 1) % static_cast<int>(points.size());
      return DriveOneFrame();
    }
    Vec3 forward = car.WorldRotation() * Vec3{0, 0, 1};
    forward = Vec3{forward.x, 0, forward.z}.Normalized();
    Vec3 dir = to.Normalized();
    // Positive when the target lies to the right of the heading (+z forward, +x right).
    float side = forward.z * dir.x - forward.x * dir.z;
    float angle = std::atan2(side, Dot(forward, dir));
    float steer = std::clamp(angle * 2.5f, -1.0f, 1.0f);
    Vec3 v = car.GetComponent<RigidBody>()->velocity;
    float speed = Vec3{v.x, 0, v.z}.Length();
    // Brake in time to take the next turning waypoint at corner speed.
    float allowed = std::sqrt(kCornerSpeed * kCornerSpeed +
                              2.0f * kBraking * std::max(DistanceToNextCorner(points, here) - 14.0f, 0.0f));
    float throttle = speed < allowed ? 1.0f : -1.0f;
    h.Cmd("axis Horizontal " + std::to_string(steer));
    h.Cmd("axis Vertical " + std::to_string(throttle));
    h.Step();
  }

  // Distance along the waypoints from the car to the next one where the road turns.
  float DistanceToNextCorner(const std::vector<GameObject*>& points, Vec3 from) const {
    int n = static_cast<int>(points.size());
    float total = 0;
    Vec3 at = from;
    for (int k = 0; k < n; ++k) {
      int i = (next + k) % n;
      Vec3 p = points[static_cast<size_t>(i)]->WorldPosition();
      total += Vec3{p.x - at.x, 0, p.z - at.z}.Length();
      Vec3 in = p - points[static_cast<size_t>((i + n - 1) % n)]->WorldPosition();
      Vec3 out = points[static_cast<size_t>((i + 1) % n)]->WorldPosition() - p;
      in = Vec3{in.x, 0, in.z}.Normalized();
      out = Vec3{out.x, 0, out.z}.Normalized();
      if (Dot(in, out) < 0.9f) return total;
      at = p;
    }
    return total;
  }

  void LetGo() {
    h.Cmd("axis Horizontal 0");
    h.Cmd("axis Vertical 0");
  }

  int next = 0;  // index of the waypoint the player heads for
};

TEST_F(PlayerDrivenRaceTest, OutOfTheGarageThePlayerDrivesARaceToItsResult) {
  h.Call("GameController.ButtonExitGarage");
  h.RunFor(0.5);
  GameObject& car = Player();
  ASSERT_FALSE(car.GetComponent<RigidBody>()->kinematic);
  Vec3 start = car.WorldPosition();

  // Down the south road into the race zone.
  for (int i = 0; i < 60 * 20 && !Shown(Race().panelRace); ++i) DriveOneFrame();
  ASSERT_TRUE(Shown(Race().panelRace)) << "the car never reached the zone from " << start.x << " " << start.z;
  EXPECT_GT(car.WorldPosition().x, start.x + 40.0f);
  LetGo();
  AcceptAndWaitForGrid();
  next = 0;
  for (int i = 0; i < 60 * 6 && CounterText() != "Já !"; ++i) h.Step();
  ASSERT_EQ(CounterText(), "Já !");

  std::vector<std::string> laps;
  std::string result;
  float topSpeed = 0;
  for (int i = 0; i < 60 * 400 && result.empty(); ++i) {
    DriveOneFrame();
    if (laps.empty() || LapText() != laps.back()) laps.push_back(LapText());
    Vec3 v = car.GetComponent<RigidBody>()->velocity;
    topSpeed = std::max(topSpeed, Vec3{v.x, 0, v.z}.Length());
    if (CounterText().rfind("Voce", 0) == 0) result = CounterText();
  }
  LetGo();
  ASSERT_FALSE(result.empty()) << "no result; the lap display last read '" << LapText() << "'";
  // Full throttle on the long straights takes the car well past 80 km/h.
  EXPECT_GT(topSpeed * 3.6f, 80.0f);
  EXPECT_EQ(laps, (std::vector<std::string>{"1/3", "2/3", "Volta Final", ""}));
  EXPECT_EQ(Money(), result == "Voce Ganhou" ? 20000 : 13000);
  h.RunFor(1.4);
  EXPECT_FALSE(Race().raceStarted);
  EXPECT_EQ(Opponent(), nullptr);
}

}  // namespace
}  // namespace g22::test

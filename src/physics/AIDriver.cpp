/*
 * Drives a car round a closed loop of waypoints by writing throttle, brake and steering into its
 * VehicleController on each fixed step. FixedUpdate first handles a stopped or held car, then
 * moves past the waypoints already reached, steers at AimPoint and picks pedals from
 * TargetSpeedKmh. With a driving model it then watches for a stuck car and backs it away; without
 * one, DriveWithoutModel sets the body's velocity and rotation itself. The side of the road is
 * measured once by TakeLane and kept until ResetProgress.
 */
#include "physics/AIDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"

namespace g22 {

// Weak default: a normal definition of the same function linked into the program replaces it and
// switches FixedUpdate to the driving model path.
__attribute__((weak)) bool VehicleHasDrivingModel() { return false; }

G22_REFLECT(AIDriver) {
  t.Op("ResetProgress", &AIDriver::ResetProgress);
  t.Op("TargetSpeedKmh", &AIDriver::TargetSpeedKmh);
  t.Field("waypoints", &AIDriver::waypoints);
  t.Field("currentWaypoint", &AIDriver::currentWaypoint);
  t.Field("lap", &AIDriver::lap);
  t.Field("waypointsPassed", &AIDriver::waypointsPassed);
  t.Field("waypointRadius", &AIDriver::waypointRadius);
  t.Field("maxSteerAngle", &AIDriver::maxSteerAngle);
  t.Field("cornerSpeedKmh", &AIDriver::cornerSpeedKmh);
  t.Field("brakingDecel", &AIDriver::brakingDecel);
  t.Field("laneOffset", &AIDriver::laneOffset);
  t.Field("fallbackAcceleration", &AIDriver::fallbackAcceleration);
  t.Field("driving", &AIDriver::driving);
  t.Field("stuckSeconds", &AIDriver::stuckSeconds);
  t.Field("reverseSeconds", &AIDriver::reverseSeconds);
  t.Field("stuckTime", &AIDriver::stuckTime);
  t.Field("reverseTime", &AIDriver::reverseTime);
}

namespace {

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }
// The horizontal direction to the right of a heading (+z forward, +x right).
Vec3 RightOf(Vec3 d) { return Vec3{d.z, 0, -d.x}.Normalized(); }
constexpr float kMaxLaneOffset = 4.0f;

}  // namespace

// Clearing laneTaken_ makes the next driven step measure the lane again from where the car then
// stands.
void AIDriver::ResetProgress() {
  currentWaypoint = 0;
  lap = 0;
  waypointsPassed = 0;
  laneTaken_ = false;
  stuckTime = reverseTime = 0;
}

void AIDriver::TakeLane() {
  // Set before the checks, so the lane is tried once even when a waypoint is missing, and
  // laneOffset then keeps its value.
  laneTaken_ = true;
  GameObject* prev = Waypoint(currentWaypoint - 1);
  GameObject* here = Waypoint(currentWaypoint);
  if (prev == nullptr || here == nullptr) return;
  Vec3 along = Flat(here->WorldPosition() - prev->WorldPosition());
  if (along.Length() < 1e-3f) return;
  // Cars side by side on the grid keep their sides instead of all aiming at the same line.
  float offset = Dot(Flat(Object().WorldPosition() - prev->WorldPosition()), RightOf(along));
  // On a leg running along +z, a car 3 units to the right gets an offset of 3, and one 6 units to
  // the right is held at 4.
  laneOffset = std::clamp(offset, -kMaxLaneOffset, kMaxLaneOffset);
}

// Shifts the waypoint sideways by laneOffset, at right angles to the average of the incoming and
// outgoing directions. Coming in along +z and leaving along +x, an offset of 2 moves the point by
// about (1.41, 0, -1.41), towards the inside of the right turn.
Vec3 AIDriver::AimPoint(int index) const {
  GameObject* prev = Waypoint(index - 1);
  GameObject* here = Waypoint(index);
  GameObject* next = Waypoint(index + 1);
  if (here == nullptr) return {};
  Vec3 p = here->WorldPosition();
  if (prev == nullptr || next == nullptr || laneOffset == 0.0f) return p;
  Vec3 in = Flat(p - prev->WorldPosition()), out = Flat(next->WorldPosition() - p);
  if (in.Length() < 1e-3f || out.Length() < 1e-3f) return p;
  Vec3 mid = in.Normalized() + out.Normalized();
  // On a full turn back the two directions cancel out and leave nothing to normalise, so the
  // incoming one is used.
  if (mid.Length() < 1e-3f) mid = in;
  return p + RightOf(mid) * laneOffset;
}

GameObject* AIDriver::Waypoint(int index) const {
  int n = static_cast<int>(waypoints.size());
  if (n == 0) return nullptr;
  // The double modulo wraps negative indexes too: with 5 waypoints, -1 gives 4, the one before the
  // first.
  return waypoints[static_cast<size_t>(((index % n) + n) % n)].Get();
}

// Needs at least one waypoint, as the modulo would otherwise divide by zero. A lap is counted on
// wrapping back to index 0.
void AIDriver::AdvanceWaypoint() {
  int n = static_cast<int>(waypoints.size());
  currentWaypoint = (currentWaypoint + 1) % n;
  ++waypointsPassed;
  if (currentWaypoint == 0) ++lap;
}

float AIDriver::TargetSpeedKmh() const {
  auto* vehicle = Object().GetComponent<VehicleController>();
  float top = vehicle ? vehicle->maxSpeed : 100.0f;
  GameObject* prev = Waypoint(currentWaypoint - 1);
  GameObject* here = Waypoint(currentWaypoint);
  GameObject* next = Waypoint(currentWaypoint + 1);
  if (prev == nullptr || here == nullptr || next == nullptr) return top;
  Vec3 in = Flat(here->WorldPosition() - prev->WorldPosition());
  Vec3 out = Flat(next->WorldPosition() - here->WorldPosition());
  if (in.Length() < 1e-3f || out.Length() < 1e-3f) return top;
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN; the
  // clamp prevents that.
  float turn = std::acos(std::clamp(Dot(in.Normalized(), out.Normalized()), -1.0f, 1.0f)) * kRad2Deg;
  // A 90 degree turn is taken at cornerSpeedKmh and a 22.5 degree one at twice that, up to the top
  // speed. Turns under 5 degrees count as straight, which also keeps a turn of 0 out of the
  // division.
  float cornerSpeed = turn < 5.0f ? top : std::min(top, cornerSpeedKmh * std::sqrt(90.0f / turn));
  // The fastest speed from which the planned braking still gets down to the corner speed in time.
  float distance = std::max(0.0f, Flat(AimPoint(currentWaypoint) - Object().WorldPosition()).Length() - waypointRadius);
  float vc = cornerSpeed / 3.6f;
  // From v² = vc² + 2ad in metres per second: a corner speed of 36 km/h is 10 m/s, and with a
  // deceleration of 8 over 18.75 m this gives the root of 400, 20 m/s or 72 km/h.
  float v = std::sqrt(vc * vc + 2.0f * brakingDecel * distance) * 3.6f;
  return std::min(top, v);
}

void AIDriver::FixedUpdate() {
  auto* vehicle = Object().GetComponent<VehicleController>();
  if (vehicle == nullptr || waypoints.empty()) return;
  GameObject& car = Object();
  auto* body = car.GetComponent<RigidBody>();
  bool model = VehicleHasDrivingModel();
  if (!driving) {
    vehicle->input.throttle = vehicle->input.steer = 0;
    vehicle->input.brake = 1;
    // With no model to act on the brake input, the horizontal speed is reduced here directly,
    // while the vertical part is kept so falling goes on.
    if (!model && body != nullptr && !body->kinematic) {
      Vec3 flat = Flat(body->velocity);
      float speed = std::max(0.0f, flat.Length() - 2.0f * fallbackAcceleration * World::kFixedStep);
      body->velocity = (flat.Length() > 1e-4f ? flat.Normalized() * speed : Vec3{}) + Vec3{0, body->velocity.y, 0};
      vehicle->speedKmh = speed * 3.6f;
    }
    return;
  }
  if (body != nullptr && body->kinematic) {  // held on the grid
    vehicle->input.throttle = vehicle->input.steer = 0;
    vehicle->input.brake = 1;
    return;
  }
  if (!laneTaken_) TakeLane();
  // Passes several waypoints in one step if they are all within reach. The guard stops after one
  // round, since the loop would never end if every waypoint were removed or inside the radius.
  for (size_t guard = 0; guard < waypoints.size(); ++guard) {
    if (Waypoint(currentWaypoint) == nullptr) {
      AdvanceWaypoint();  // a removed waypoint is skipped rather than driven to
      continue;
    }
    if (Flat(AimPoint(currentWaypoint) - car.WorldPosition()).Length() > waypointRadius) break;
    AdvanceWaypoint();
  }
  if (Waypoint(currentWaypoint) == nullptr) return;
  Vec3 target = AimPoint(currentWaypoint);

  Vec3 local = car.InverseTransformPoint(target);
  float heading = std::atan2(local.x, local.z) * kRad2Deg;
  // Steering is the angle to the target as a share of maxSteerAngle: with a limit of 30 degrees,
  // 15 degrees to the right gives 0.5.
  float steer = std::clamp(heading / maxSteerAngle, -1.0f, 1.0f);
  float speed = model || body == nullptr ? vehicle->speedKmh : Flat(body->velocity).Length() * 3.6f;
  float wanted = TargetSpeedKmh();
  // Pointing well away from the waypoint (just after a corner): slow down so the car can turn in.
  if (std::abs(heading) > 45.0f) wanted = std::min(wanted, vehicle->maxSpeed * 0.35f);

  const float dt = World::kFixedStep;
  if (model && reverseTime > 0) {
    // Backing away from what stopped the car, wheels turned the other way so it comes out facing its line.
    reverseTime -= dt;
    vehicle->input.throttle = -0.7f;
    vehicle->input.steer = -steer;
    vehicle->input.brake = 0;
    return;
  }

  vehicle->input.steer = steer;
  // With 100 wanted, a speed of 95 gives throttle 0.5 and 99 gives the minimum 0.2, while 115
  // brakes at 0.6. From 100 to 105 a light throttle holds the speed, so the car does not flip
  // between the pedals.
  if (speed < wanted) {
    vehicle->input.throttle = std::clamp((wanted - speed) / 10.0f, 0.2f, 1.0f);
    vehicle->input.brake = 0;
  } else if (speed > wanted + 5.0f) {
    vehicle->input.throttle = 0;
    vehicle->input.brake = std::clamp((speed - wanted) / 25.0f, 0.0f, 1.0f);
  } else {
    vehicle->input.throttle = 0.15f;
    vehicle->input.brake = 0;
  }
  if (!model) {
    if (body != nullptr) DriveWithoutModel(*body, *vehicle, target);
    return;
  }
  // Stuck means pushing hard while hardly moving, for longer than stuckSeconds without a break;
  // one step outside these conditions starts the count again.
  if (vehicle->input.throttle > 0.3f && std::abs(speed) < 3.0f) {
    stuckTime += dt;
    if (stuckTime > stuckSeconds) {
      stuckTime = 0;
      reverseTime = reverseSeconds;
    }
  } else {
    stuckTime = 0;
  }
}

// Stands in for the driving model: it points the car straight at the target and changes its speed
// by a bounded step, without passing the wanted speed either way.
void AIDriver::DriveWithoutModel(RigidBody& body, VehicleController& vehicle, Vec3 target) {
  GameObject& car = Object();
  const float dt = World::kFixedStep;
  Vec3 toTarget = Flat(target - car.WorldPosition());
  // At the target itself there is no direction to take, so velocity and rotation stay as they are.
  if (toTarget.Length() < 1e-3f) return;
  Vec3 dir = toTarget.Normalized();
  float speed = Flat(body.velocity).Length();  // already slowed by the body's drag last step
  float wanted = std::min(TargetSpeedKmh(), vehicle.maxSpeed) / 3.6f;
  if (speed < wanted) {
    speed = std::min(wanted, speed + fallbackAcceleration * vehicle.input.throttle * dt);
  } else {
    speed = std::max(wanted, speed - 2.0f * fallbackAcceleration * dt);
  }
  body.velocity = dir * speed + Vec3{0, body.velocity.y, 0};
  car.SetWorldRotation(Quat::LookRotation(dir));
  // Nothing else on this path derives the speed from the body, so it is passed on here in km/h.
  vehicle.speedKmh = speed * 3.6f;
}

}  // namespace g22

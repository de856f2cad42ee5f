// The computer driver of a car: follows a closed circuit of waypoints through the car's vehicle controller.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"

namespace g22 {

class RigidBody;
class VehicleController;

// True once VehicleController::FixedUpdate turns its inputs into motion. The default here answers false;
// the driving model defines its own strong VehicleHasDrivingModel() returning true, which replaces this one
// at link time. Until then the AI driver carries its car along the circuit itself so that races still run.
bool VehicleHasDrivingModel();

class AIDriver : public Component {
  G22_COMPONENT(AIDriver)
  std::vector<ObjectRef> waypoints;   // the circuit, in driving order; the last one leads back to the first
  int currentWaypoint = 0;            // index of the waypoint being driven to
  int lap = 0;                        // completed rounds of the waypoint list
  int waypointsPassed = 0;            // waypoints reached since the last reset
  float waypointRadius = 7.0f;        // metres: a waypoint counts as reached inside this distance
  float maxSteerAngle = 35.0f;        // degrees of wheel lock that a full steer input stands for
  float cornerSpeedKmh = 45.0f;       // speed through a right-angle corner; gentler bends allow more
  float brakingDecel = 5.0f;          // m/s² the driver plans to brake with before a corner
  float laneOffset = 0.0f;            // metres right of the waypoint line; taken from the car's place on a reset
  float fallbackAcceleration = 6.0f;  // m/s² of the stand-in motion used without a driving model
  bool driving = true;                // false: the driver lets go of the controls
  float stuckSeconds = 2.0f;          // pressing on without moving this long means the car is stuck
  float reverseSeconds = 1.5f;        // how long a stuck driver backs off, steering the other way
  float stuckTime = 0;                // live: time spent pressing on without moving
  float reverseTime = 0;              // live: time left backing off

  // Back to the first waypoint with the counters at zero.
  void ResetProgress();
  // The speed (km/h) the driver wants at its position: the top speed, less before a sharp corner.
  float TargetSpeedKmh() const;
  // Where the driver aims for a waypoint: the waypoint moved sideways onto the driver's lane.
  Vec3 AimPoint(int index) const;

  void FixedUpdate() override;

 private:
  GameObject* Waypoint(int index) const;
  void TakeLane();
  bool laneTaken_ = false;  // the lane is taken from the car's place on its first step after a reset
  void AdvanceWaypoint();
  // Moves the car along the circuit without the driving model, through the rigid body's velocity so that
  // the body's drag and kinematic flag still hold it back.
  void DriveWithoutModel(RigidBody& body, VehicleController& vehicle, Vec3 target);
};

}  // namespace g22

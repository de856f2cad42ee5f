// Puts the player's car back on the nearest road, with a short fade, when it has been off the roads, under
// them or on its roof for a few seconds: a car that leaves the city or overturns never strands its player.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Sequence.h"

namespace g22 {

class GameObject;
class Image;

class CarRecovery : public Component {
  G22_COMPONENT(CarRecovery)

  // A road's rectangle on the ground (x0 < x1, z0 < z1); it runs along its longer side.
  struct RoadArea {
    float x0, z0, x1, z1;
  };
  // Scene settings: the roads, how long each trouble may last before the car is put back, the fade image.
  std::vector<RoadArea> roads;
  float roadSurfaceY = 0.0f;
  float offRoadSeconds = 4.0f;
  float onRoofSeconds = 2.5f;
  float fallenSeconds = 0.5f;  // below the road surface by more than fallenDepth
  float fallenDepth = 2.0f;
  Ref<Image> fade;

  // Live state, for the tests and the HUD.
  bool onRoad = true;
  bool onRoof = false;
  float troubleTime = 0;  // how long the car has been in trouble without a break
  bool recovering = false;
  int recoveries = 0;

  void Awake() override;
  void FixedUpdate() override;

  // Puts the car back on the nearest road at once (behind the fade).
  void RecoverNow();
  // For scripts: "x z heading" in metres and degrees (0 = +z, 90 = +x), an optional fourth number rolls the
  // car over by that many degrees (180: on its roof). Sets the car down there at rest.
  void PlaceCar(const std::string& where);

  // The point on the roads nearest to (x, z), kept a little inside their edges, and the direction along that
  // road to face: the one nearer to `heading` (a flat direction), except near a road's end, where it faces
  // back along the road.
  struct Spot {
    Vec3 position;
    Vec3 forward;
  };
  static Spot NearestRoadSpot(const std::vector<RoadArea>& roads, float x, float z, Vec3 heading);
  static bool OnAnyRoad(const std::vector<RoadArea>& roads, float x, float z, float margin);

 private:
  GameObject* PlayerCar() const;
  bool Watching(GameObject* car) const;
  Sequence Recover();
  void PutBack(GameObject& car);
};

}  // namespace g22

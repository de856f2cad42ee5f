// Every car's wheels sit in its body's arches and stand out of its sides, on the drivable car and on the garage
// mock-up, so the rims the player bought show whatever the ride height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Meshes.h"
#include "engine/GameObject.h"
#include "game/garage/CarCatalog.h"
#include "support/GameHarness.h"

namespace g22::app {
namespace {

// The widest the body is between the given heights (in the body's own frame).
float BodyHalfWidth(const MeshData& mesh, float y0, float y1) {
  float half = 0;
  for (const MeshVertex& v : mesh.vertices) {
    if (v.py >= y0 && v.py <= y1) half = std::max(half, std::fabs(v.px));
  }
  return half;
}

TEST(WheelArches, TyresSitInTheArchesAndStandOutOfTheBodyAtEveryRideHeight) {
  constexpr float kTyreHalfWidth = 0.11f;
  const MeshData tyre = BuildMesh("wheel:0");
  float tyreX = 0;
  for (const MeshVertex& v : tyre.vertices) tyreX = std::max(tyreX, std::fabs(v.px));
  ASSERT_NEAR(tyreX, kTyreHalfWidth, 0.02f) << "the tyre's width changed: check this test's arithmetic";

  test::GameHarness h;
  h.RunFor(0.5);
  for (const CarInfo& car : kCarCatalog) {
    SCOPED_TRACE(std::string(car.key));
    GameObject* mockup = h.W().FindAny(std::string(car.mockupName));
    ASSERT_NE(mockup, nullptr);
    const MeshData body = BuildMesh("car:" + std::string(car.key));
    ASSERT_FALSE(body.vertices.empty());
    // The scene mounts the wheels where the body has its arches: the model's own axles and track.
    const CarSize size = CarSizeOf(std::string(car.key));
    const float spots[4][2] = {{-size.wheelX, size.frontAxle},
                               {size.wheelX, size.frontAxle},
                               {-size.wheelX, -size.rearAxle},
                               {size.wheelX, -size.rearAxle}};
    for (size_t w = 0; w < 4; ++w) {
      const Vec3 at = mockup->Child(1)->Child(w)->LocalPosition();
      EXPECT_FLOAT_EQ(at.x, spots[w][0]) << "wheel " << w;
      EXPECT_FLOAT_EQ(at.z, spots[w][1]) << "wheel " << w;
    }
    for (int level : {0, 3}) {
      h.Cmd("call " + std::string(car.mockupName) + ":MockupController.SetDistanceWheelFromCar " +
            std::to_string(level));
      const float bodyY = mockup->Child(0)->LocalPosition().y, wheelsY = mockup->Child(1)->LocalPosition().y;
      GameObject* holder = mockup->Child(1)->Child(0);  // front left
      const Vec3 centre = holder->LocalPosition() + Vec3{0, wheelsY - bodyY, 0};
      // Across the tyre's whole height, in the body's frame.
      const float widest = BodyHalfWidth(body, centre.y - 0.32f, centre.y + 0.32f);
      EXPECT_GE(std::fabs(centre.x) + tyreX, widest) << "level " << level << ": the tyre is inside the body";
    }
  }
}

}  // namespace
}  // namespace g22::app

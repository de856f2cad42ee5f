#include "app/Gallery.h"

#include <cstdlib>

#include "app/Meshes.h"
#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/World.h"

namespace g22::app {

void BuildGallery(World& world) {
  // Every model side by side in the same light, seen from the front quarter through a long lens, so that they
  // are all drawn at the same size and can be told apart (and compared) at a glance.
  const auto& keys = CarKeys();
  constexpr int kColumns = 6;
  const float dx = 5.1f, dz = 9.0f;
  const int rows = static_cast<int>((keys.size() + kColumns - 1) / kColumns);
  const Vec3 middle{0, 0.9f, -0.8f};
  GameObject& cam = world.CreateObject("Main Camera");
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = 5.4f;
  camera.nearClip = 150;
  camera.farClip = 10000;
  camera.background = {0.55f, 0.68f, 0.85f, 1};
  cam.SetWorldPosition(middle + Vec3{0, 0.37f, 0.93f}.Normalized() * 190.0f);
  cam.LookAt(middle);
  GameObject& sun = world.CreateObject("Sun");
  sun.AddComponent<Light>();
  sun.SetWorldRotation(Quat::Euler(50, 150, 0));
  GameObject& ground = world.CreateObject("Ground");
  ground.AddComponent<MeshRenderer>().tint = {0.42f, 0.43f, 0.45f, 1};
  ground.SetLocalScale({80, 0.1f, 60});
  ground.SetWorldPosition({0, -0.05f, 0});

  const Color paints[] = {{0.8f, 0.1f, 0.1f, 1},  {0.1f, 0.3f, 0.8f, 1}, {0.95f, 0.8f, 0.1f, 1},
                          {0.1f, 0.6f, 0.25f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.15f, 0.15f, 0.15f, 1},
                          {0.9f, 0.45f, 0.1f, 1}};
  // G22_GALLERY_CAR=KEY shows that one car close up instead, turned by G22_GALLERY_YAW degrees.
  const char* only = std::getenv("G22_GALLERY_CAR");
  if (only) camera.fieldOfView = 1.2f;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (only && keys[i] != only) continue;
    int col = static_cast<int>(i % kColumns), row = static_cast<int>(i / kColumns);
    GameObject& car = world.CreateObject(keys[i]);
    auto& mr = car.AddComponent<MeshRenderer>();
    mr.mesh = "car:" + keys[i];
    Material& paint = world.GetMaterial("paint_" + keys[i]);
    paint.color = paints[i % 7];
    mr.materials.push_back(&paint);
    car.SetWorldPosition(only ? Vec3{0, 0, -0.8f}
                              : Vec3{((kColumns - 1) * 0.5f - col) * dx, 0, (row - (rows - 1) * 0.5f) * dz});
    const char* yaw = std::getenv("G22_GALLERY_YAW");
    car.SetWorldRotation(Quat::Euler(0, yaw != nullptr ? static_cast<float>(std::atof(yaw)) : -35.0f, 0));
    const CarSize size = CarSizeOf(keys[i]);
    for (int w = 0; w < 4; ++w) {
      GameObject& wheel = world.CreateObject("wheel" + std::to_string(w), &car);
      wheel.AddComponent<MeshRenderer>().mesh = "wheel:" + std::to_string(i % 4);
      float sx = (w % 2 == 0) ? 1.0f : -1.0f, sz = w < 2 ? 1.0f : -1.0f;
      wheel.SetLocalPosition({sx * size.wheelX, 0.33f, sz > 0 ? size.frontAxle : -size.rearAxle});
    }
  }
}

}  // namespace g22::app

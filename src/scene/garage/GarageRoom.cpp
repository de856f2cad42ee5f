#include "engine/Render.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "physics/CarCameraFollow.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageScene.h"

namespace g22 {

namespace {

GameObject& Panel(World& w, GameObject& parent, std::string name, Vec3 position, Vec3 size, Material& material) {
  GameObject& o = w.CreateObject(std::move(name), &parent);
  o.SetLocalPosition(position);
  o.SetLocalScale(size);
  auto& mesh = o.AddComponent<MeshRenderer>();
  mesh.mesh = "box";
  mesh.materials = {&material};
  return o;
}

}  // namespace

void BuildGarageRoomArea(World& w) {
  Material& floor = w.GetMaterial("GarageFloor");
  floor.color = {0.22f, 0.22f, 0.24f, 1};
  Material& wall = w.GetMaterial("GarageWall");
  wall.color = {0.78f, 0.76f, 0.72f, 1};
  Material& turntable = w.GetMaterial("GaragePlatform");
  turntable.color = {0.35f, 0.36f, 0.4f, 1};
  turntable.metallic = 0.8f;

  GameObject& room = w.CreateObject("garageRoom");
  room.SetWorldPosition(kGarageOrigin);
  Panel(w, room, "Floor", {0, -0.05f, 0}, {16, 0.1f, 16}, floor);
  Panel(w, room, "WallBack", {0, 3, -8}, {16, 6, 0.2f}, wall);
  Panel(w, room, "WallLeft", {-8, 3, 0}, {0.2f, 6, 16}, wall);
  Panel(w, room, "WallRight", {8, 3, 0}, {0.2f, 6, 16}, wall);
  Panel(w, room, "Ceiling", {0, 6, 0}, {16, 0.1f, 16}, wall);
  GameObject& ceilingLight = w.CreateObject("CeilingLight", &room);
  ceilingLight.SetLocalPosition({0, 5.5f, 0});
  auto& lamp = ceilingLight.AddComponent<Light>();
  lamp.kind = Light::Kind::Point;
  lamp.range = 14.0f;
  lamp.intensity = 1.4f;

  // The turntable carries the mock-ups, so turning it turns the car on show.
  GameObject& platform = w.CreateObject("platform", &room);
  platform.SetLocalPosition({0, 0, 0});
  // The cylinder model is two units tall: the disc is scaled to reach exactly the top the mock-ups stand on.
  const float discHeight = kGaragePlatformTop.y - kGarageOrigin.y;
  GameObject& disc = w.CreateObject("PlatformDisc", &platform);
  disc.SetLocalPosition({0, discHeight * 0.5f, 0});
  disc.SetLocalScale({6, discHeight * 0.5f, 6});
  auto& discMesh = disc.AddComponent<MeshRenderer>();
  discMesh.mesh = "cylinder";
  discMesh.materials = {&turntable};
  for (const CarInfo& car : kCarCatalog) {
    GameObject& mockup = kit::Need(w, car.mockupName);
    mockup.SetParent(&platform, true);
  }

  GameObject& store = w.CreateObject("cameraStore");
  store.SetWorldPosition(kGarageOrigin + Vec3{4.5f, 2.2f, 6.0f});
  store.LookAt(kGaragePlatformTop + Vec3{0, 0.6f, 0});
  auto& storeCam = store.AddComponent<Camera>();
  storeCam.depth = 2;
  storeCam.background = {0.1f, 0.1f, 0.12f, 1};
  // Nothing beyond the room is ever seen from inside it: the city past the walls is left out of the frame.
  storeCam.farClip = 40;
  // The room's walls, floor and ceiling surround it on every side.
  storeCam.clearBackground = false;

  GameObject& street = w.CreateObject("cameraCar");
  street.SetWorldPosition(kStreetSpot + Vec3{-7.0f, 3.0f, 0});
  street.LookAt(kStreetSpot);
  street.AddComponent<Camera>().depth = 1;
  street.AddComponent<CarCameraFollow>();

  GameObject& spot = w.CreateObject("pointZero");
  spot.SetWorldPosition(kStreetSpot);

  if (auto* choose = kit::Need(w, kGarageManager).GetComponent<CarChoose>()) {
    choose->garageRoom = room.Ref();
    choose->cameraStore = store.Ref();
    choose->cameraCar = street.Ref();
    choose->pointZero = spot.Ref();
  }
}

}  // namespace g22

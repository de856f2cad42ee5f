#include <string>
#include <utility>

#include "engine/Render.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "physics/CarCameraFollow.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageScene.h"

namespace g22 {

namespace {

// The size becomes the object's local scale, so children added to a panel would be stretched with
// it.
GameObject& Panel(World& w, GameObject& parent, std::string name, Vec3 position, Vec3 size, Material& material) {
  GameObject& o = w.CreateObject(std::move(name), &parent);
  o.SetLocalPosition(position);
  o.SetLocalScale(size);
  auto& mesh = o.AddComponent<MeshRenderer>();
  mesh.mesh = "box";
  mesh.materials = {&material};
  return o;
}

GameObject& Model(World& w, GameObject& parent, std::string name, std::string mesh, Vec3 position, float yaw = 0) {
  GameObject& o = w.CreateObject(std::move(name), &parent);
  o.SetLocalPosition(position);
  if (yaw != 0) o.SetLocalRotation(Quat::Euler(0, yaw, 0));
  o.AddComponent<MeshRenderer>().mesh = std::move(mesh);
  return o;
}

// What makes the room a workshop: a tiled floor, a painted dado and hazard stripes, strip lights, racks of tyres,
// a workbench with a tool chest, and the house's sign over it all. Only looks: none of it is solid.
void DressRoom(World& w, GameObject& room) {
  Model(w, room, "FloorTiles", "tiles:16", {0, 0.002f, 0});
  Material& dado = w.GetMaterial("GarageDado");
  dado.color = {0.16f, 0.3f, 0.42f, 1};
  Panel(w, room, "DadoBack", {0, 0.6f, -7.88f}, {16, 1.2f, 0.05f}, dado);
  Panel(w, room, "DadoLeft", {-7.88f, 0.6f, 0}, {0.05f, 1.2f, 16}, dado);
  Panel(w, room, "DadoRight", {7.88f, 0.6f, 0}, {0.05f, 1.2f, 16}, dado);
  Model(w, room, "StripeBack", "hazard:16", {0, 1.25f, -7.86f});
  Model(w, room, "StripeLeft", "hazard:16", {-7.86f, 1.25f, 0}, 90);
  // The strip lights are what the room is lit by: they throw no shadow of their own.
  for (float x : {-4.0f, 0.0f, 4.0f})
    for (float z : {-4.0f, 2.0f})
      Model(w, room, "StripLight", "striplight", {x, 5.94f, z}).GetComponent<MeshRenderer>()->castShadows = false;
  // The sign: a dark board with a red band, centred on the back wall.
  Material& board = w.GetMaterial("GarageSign");
  board.color = {0.08f, 0.08f, 0.1f, 1};
  Material& band = w.GetMaterial("GarageSignBand");
  band.color = {0.75f, 0.1f, 0.08f, 1};
  Panel(w, room, "Sign", {0, 4.3f, -7.85f}, {6, 1.1f, 0.06f}, board);
  Panel(w, room, "SignBand", {0, 4.3f, -7.81f}, {5.6f, 0.3f, 0.02f}, band);
  // Tyre racks along the left wall and a bench with a red tool chest at the back.
  Material& steel = w.GetMaterial("GarageSteel");
  steel.color = {0.35f, 0.37f, 0.4f, 1};
  for (float z : {-5.5f, -3.0f}) {
    Panel(w, room, "Rack", {-7.3f, 1.6f, z}, {1.0f, 0.06f, 2.2f}, steel);
    Panel(w, room, "Rack", {-7.3f, 3.1f, z}, {1.0f, 0.06f, 2.2f}, steel);
    Model(w, room, "Tyres", "tyrestack", {-7.3f, 0, z - 0.5f});
    Model(w, room, "Tyres", "tyrestack", {-7.3f, 0, z + 0.5f});
    Model(w, room, "Tyres", "tyrestack", {-7.3f, 1.63f, z});
  }
  Panel(w, room, "Bench", {3.5f, 0.9f, -7.4f}, {3.2f, 0.08f, 0.9f}, steel);
  for (float x : {2.05f, 4.95f}) Panel(w, room, "BenchLeg", {x, 0.45f, -7.4f}, {0.08f, 0.9f, 0.8f}, steel);
  Material& chest = w.GetMaterial("GarageChest");
  chest.color = {0.7f, 0.08f, 0.06f, 1};
  Panel(w, room, "ToolChest", {-2.8f, 0.6f, -7.4f}, {1.4f, 1.2f, 0.7f}, chest);
  for (int k = 0; k < 4; ++k)
    Panel(w, room, "Drawer", {-2.8f, 0.25f + 0.25f * static_cast<float>(k), -7.04f}, {1.2f, 0.03f, 0.02f}, steel);
  Material& peg = w.GetMaterial("GaragePegboard");
  peg.color = {0.62f, 0.5f, 0.34f, 1};
  Panel(w, room, "Pegboard", {3.5f, 2.0f, -7.86f}, {3.0f, 1.4f, 0.04f}, peg);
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
  DressRoom(w, room);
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

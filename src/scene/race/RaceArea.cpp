// The city and its circuit: ground, roads and blocks, the waypoints, the race zone with the grid, the
// opponent car models and the race screens.
#include <array>
#include <string>
#include <vector>

#include "engine/Render.h"
#include "game/race/CarRecovery.h"
#include "game/race/StartRaceScript.h"
#include "game/race/StartRaceScriptAI.h"
#include "physics/AIDriver.h"
#include "physics/Colliders.h"
#include "physics/VehicleController.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageScene.h"
#include "scene/race/CityLayout.h"
#include "scene/race/StreetHud.h"

namespace g22 {

namespace {

using city::kHalfLength;
using city::kHalfWidth;
using city::kRoadWidth;
// Goes to the race script and to each opponent's lap tracker. The lap counter's first text and the
// race question spell out 3 in their strings, so a new value means editing those as well.
constexpr int kLaps = 3;
// Both grid places lie 15 units before the line at x = 0. The player stands at z = -63 and the
// opponent at z = -57, three units either side of the centre line of a road that covers -66 to
// -54.
const Vec3 kGridPlayer{-15.0f, 0.6f, -kHalfWidth - 3.0f};
const Vec3 kGridOpponent{-15.0f, 0.6f, -kHalfWidth + 3.0f};

// East is +x, the direction in which the south road is driven from the grid towards the first
// waypoint.
Quat FacingEast() { return Quat::LookRotation({1, 0, 0}); }

// Position is the slab's centre and size its full extent. Slabs that are not solid are only drawn:
// the roads get no collider, so what carries a car there is the ground slab beneath them.
GameObject& Slab(World& w, GameObject* parent, std::string name, Vec3 position, Vec3 size, Material& material,
                 bool solid) {
  GameObject& o = w.CreateObject(std::move(name), parent);
  o.SetLocalPosition(position);
  o.SetLocalScale(size);
  auto& mesh = o.AddComponent<MeshRenderer>();
  mesh.mesh = "box";
  mesh.materials = {&material};
  if (solid) o.AddComponent<BoxCollider>();  // unit box, scaled with the object
  return o;
}

void BuildCity(World& w) {
  Material& grass = w.GetMaterial("CityGrass");
  grass.color = {0.28f, 0.45f, 0.22f, 1};
  Material& asphalt = w.GetMaterial("CityAsphalt");
  asphalt.color = {0.18f, 0.18f, 0.2f, 1};
  asphalt.smoothness = 0.2f;
  Material& kerb = w.GetMaterial("CityKerb");
  kerb.color = {0.85f, 0.85f, 0.8f, 1};
  std::array<Material*, 3> walls = {&w.GetMaterial("BlockConcrete"), &w.GetMaterial("BlockBrick"),
                                    &w.GetMaterial("BlockPaint")};
  walls[0]->color = {0.62f, 0.62f, 0.6f, 1};
  walls[1]->color = {0.6f, 0.32f, 0.24f, 1};
  walls[2]->color = {0.86f, 0.78f, 0.55f, 1};

  GameObject& city = w.CreateObject("City");
  Slab(w, &city, "Ground", {0, -0.5f, 0}, {2 * city::kGroundHalfX, 1, 2 * city::kGroundHalfZ}, grass, true);

  GameObject& roads = w.CreateObject("Roads", &city);
  for (const city::Road& r : city::kRoads) {
    Slab(w, &roads, r.name, {(r.x0 + r.x1) / 2, 0.01f, (r.z0 + r.z1) / 2}, {r.x1 - r.x0, 0.02f, r.z1 - r.z0}, asphalt,
         false);
  }
  Slab(w, &roads, "StartLine", {city::kStartLineX, 0.025f, -kHalfWidth}, {1.0f, 0.02f, kRoadWidth}, kerb, false);
  // A painted kerb across each avenue's end: the road stops there and the grass runs on to the wall.
  for (const city::Road& r : city::kRoads) {
    for (const char* end : city::kDeadEnds) {
      if (std::string(end) != r.name) continue;
      const bool alongX = r.x1 - r.x0 > r.z1 - r.z0;
      const float cx = (r.x0 + r.x1) / 2, cz = (r.z0 + r.z1) / 2;
      const bool far = alongX ? std::abs(r.x1) > std::abs(r.x0) : std::abs(r.z1) > std::abs(r.z0);
      const Vec3 at = alongX ? Vec3{far ? r.x1 : r.x0, 0.03f, cz} : Vec3{cx, 0.03f, far ? r.z1 : r.z0};
      Slab(w, &roads, std::string(r.name) + "Kerb", at,
           alongX ? Vec3{0.6f, 0.06f, kRoadWidth} : Vec3{kRoadWidth, 0.06f, 0.6f}, kerb, false);
    }
  }

  // Walls round the edge of the world: nothing drives off it.
  GameObject& edge = w.CreateObject("WorldEdge", &city);
  const float hx = city::kGroundHalfX, hz = city::kGroundHalfZ, t = city::kWallThickness, h = city::kWallHeight;
  Slab(w, &edge, "WallEast", {hx + t / 2, h / 2, 0}, {t, h, 2 * hz + 2 * t}, *walls[0], true);
  Slab(w, &edge, "WallWest", {-hx - t / 2, h / 2, 0}, {t, h, 2 * hz + 2 * t}, *walls[0], true);
  Slab(w, &edge, "WallNorth", {0, h / 2, hz + t / 2}, {2 * hx, h, t}, *walls[0], true);
  Slab(w, &edge, "WallSouth", {0, h / 2, -hz - t / 2}, {2 * hx, h, t}, *walls[0], true);

  // City blocks: four inside the loop (either side of the cross street) and a row outside each long side.
  GameObject& blocks = w.CreateObject("Blocks", &city);
  float innerX = kHalfLength - kRoadWidth / 2 - 4, innerZ = kHalfWidth - kRoadWidth / 2 - 4;
  float bw = innerX - 6, bd = innerZ - kRoadWidth / 2 - 4;
  int n = 0;
  for (float sx : {-1.0f, 1.0f}) {
    for (float sz : {-1.0f, 1.0f}) {
      float h = 10.0f + 6.0f * static_cast<float>(n % 3);
      Slab(w, &blocks, "Block" + std::to_string(n), {sx * (bw / 2 + 3), h / 2, sz * (kRoadWidth / 2 + 2 + bd / 2)},
           {bw, h, bd}, *walls[static_cast<size_t>(n) % walls.size()], true)
          .GetComponent<MeshRenderer>()
          ->mesh = city::BuildingMesh(n % 3, {bw, h, bd});
      ++n;
    }
  }
  for (float sz : {-1.0f, 1.0f}) {
    for (int i = 0; i < 5; ++i) {
      if (i == 2) continue;  // the avenues north and south run out of town here
      float x = -80.0f + 40.0f * static_cast<float>(i);
      float h = 8.0f + 4.0f * static_cast<float>((i + n) % 4);
      Slab(w, &blocks, "Block" + std::to_string(n), {x, h / 2, sz * (kHalfWidth + kRoadWidth / 2 + 14)}, {30, h, 18},
           *walls[static_cast<size_t>(n) % walls.size()], true)
          .GetComponent<MeshRenderer>()
          ->mesh = city::BuildingMesh(n % 3, {30, h, 18});
      ++n;
    }
  }
  city::DressCity(w);
}

// The start gate over the south road, seen from anywhere along it: two posts, a banner across the road and a
// row of lamps on it.
void BuildStartGate(World& w) {
  Material& post = w.GetMaterial("GatePost");
  post.color = {0.85f, 0.85f, 0.85f, 1};
  Material& banner = w.GetMaterial("GateBanner");
  banner.color = {0.9f, 0.1f, 0.1f, 1};
  Material& lamp = w.GetMaterial("GateLamp");
  lamp.color = {1.0f, 0.92f, 0.3f, 1};
  GameObject& gate = w.CreateObject("StartGate");
  gate.SetWorldPosition({city::kStartLineX, 0, -kHalfWidth});
  const float span = kRoadWidth + 2.0f, height = 7.0f;
  for (float side : {-1.0f, 1.0f}) {
    Slab(w, &gate, side < 0 ? "GatePostSouth" : "GatePostNorth", {0, height / 2, side * span / 2}, {0.6f, height, 0.6f},
         post, true);
  }
  Slab(w, &gate, "GateBanner", {0, height - 0.9f, 0}, {0.4f, 1.6f, span}, banner, false);
  for (int i = 0; i < 5; ++i) {
    const float z = (static_cast<float>(i) - 2.0f) * span / 5.0f;
    GameObject& l =
        Slab(w, &gate, "GateLamp" + std::to_string(i), {0, height + 0.15f, z}, {0.5f, 0.3f, 0.5f}, lamp, false);
    auto& light = l.AddComponent<Light>();
    light.kind = Light::Kind::Point;
    light.color = lamp.color;
    light.range = 20.0f;
  }
}

// The points are listed in driving order and become children in that order, which CircuitWaypoints
// relies on. The start line at x = 0 falls between the last point, x = -40, and the first, x = 40.
void BuildWaypoints(World& w) {
  GameObject& root = w.CreateObject("Waypoints");
  const std::vector<Vec3> points = {
      {40, 0, -kHalfWidth},  {kHalfLength, 0, -kHalfWidth}, {kHalfLength, 0, 0},  {kHalfLength, 0, kHalfWidth},
      {0, 0, kHalfWidth},    {-kHalfLength, 0, kHalfWidth}, {-kHalfLength, 0, 0}, {-kHalfLength, 0, -kHalfWidth},
      {-40, 0, -kHalfWidth},
  };
  for (size_t i = 0; i < points.size(); ++i) {
    GameObject& p = w.CreateObject("Waypoint" + std::to_string(i), &root);
    p.SetLocalPosition(points[i]);
  }
}

// Collects the children of the Waypoints object in child order. Without that object the list is
// empty, so BuildWaypoints has to run before any opponent is built.
std::vector<ObjectRef> CircuitWaypoints(World& w) {
  std::vector<ObjectRef> out;
  if (GameObject* root = w.FindAny("Waypoints")) {
    for (GameObject* p : root->Children()) out.push_back(p);
  }
  return out;
}

// One opponent model: a complete drivable car driven by the AI, hidden until a race copies it.
GameObject& BuildOpponent(World& w, const std::string& name, const std::string& model) {
  GameObject& car = w.CreateObject(name);
  car.SetTag("AI Car");
  car.SetActive(false);
  car.SetWorldPosition(kGridOpponent);
  car.SetWorldRotation(FacingEast());
  auto& body = car.AddComponent<RigidBody>();
  body.mass = 1200.0f;
  body.drag = 0.05f;
  auto& box = car.AddComponent<BoxCollider>();
  box.center = {0, 0.7f, 0};
  box.size = {1.8f, 1.4f, 4.3f};
  auto& vehicle = car.AddComponent<VehicleController>();
  vehicle.driver = Driver::AI;
  auto& driver = car.AddComponent<AIDriver>();
  driver.waypoints = CircuitWaypoints(w);
  GameObject& bodyShape = w.CreateObject("Body", &car);
  vehicle.bodyVisual = bodyShape.Ref();
  auto& mesh = bodyShape.AddComponent<MeshRenderer>();
  mesh.mesh = "car:" + model;
  mesh.materials = {&w.GetMaterial("OponentPaint")};
  GameObject& wheels = w.CreateObject("Wheels", &car);
  const std::array<Vec3, 4> corners = WheelCornersOf(model);
  const char* const names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  for (int i = 0; i < 4; ++i) {
    GameObject& wheel = w.CreateObject(names[i], &wheels);
    wheel.SetLocalPosition(corners[static_cast<size_t>(i)]);
    wheel.AddComponent<MeshRenderer>().mesh = "wheel:0";
    vehicle.wheelVisuals[static_cast<size_t>(i)] = wheel.Ref();
  }

  GameObject& detector = w.CreateObject("LapDetector", &car);
  detector.SetTag("LapDetector");
  detector.SetLocalPosition({0, 0.7f, 1.6f});
  auto& probe = detector.AddComponent<BoxCollider>();
  probe.size = {1.0f, 1.0f, 1.0f};
  probe.solid = false;
  auto& tracker = detector.AddComponent<StartRaceScriptAI>();
  tracker.numeroDeVoltas = kLaps;
  tracker.rachaZone = w.FindAny("RachaZone");
  return car;
}

void BuildRaceUi(World& w, StartRaceScript& race) {
  using namespace kit;
  GameObject& canvas = Need(w, "Canvas");

  // Top right, clear of the banner strip and of the pause button.
  GameObject& lapVisor = Rect(w, &canvas, "lapVisor", {0.71f, 0.87f, 0}, {0.9f, 0.98f, 0});
  AddImage(lapVisor, Color{0, 0, 0, 0.55f});
  GameObject& lapCount = Fill(w, &lapVisor, "lapCount");
  race.lapVisor = &lapVisor;
  race.lapCount = &AddText(lapCount, "1/3", 64, Color::Yellow());

  // The offer is a question: a light shade under its card takes every press on the screen but its two
  // answers (the pedals and the keys still drive, so the car can stop in the zone).
  GameObject& panel = Fill(w, &canvas, "panelRace");
  AddImage(panel, Color{0, 0, 0, 0.2f}, "");
  GameObject& card = Box(w, &panel, "panelRaceCard", {0, 0, 0}, {900, 420, 0});
  AddImage(card, Color{0.05f, 0.06f, 0.1f, 0.9f});
  GameObject& question = Box(w, &card, "panelRaceText", {0, 90, 0}, {860, 160, 0});
  AddText(question, "Tirar um racha de 3 voltas?", 56, Color::Yellow());
  AddButton(w, &card, "IWannaRacha", "SIM", {-200, -100, 0}, {320, 120, 0}, &race, "IWannaRacha");
  AddButton(w, &card, "IDontWannaRacha", "NÃO", {200, -100, 0}, {320, 120, 0}, &race, "IDontWannaRacha");
  race.panelRace = &panel;

  GameObject& counter = Fill(w, &canvas, "Counter");
  // Large and in the middle for the countdown; the street HUD raises it above the car for the result.
  GameObject& counterText = Box(w, &counter, "counterText", {0, 40, 0}, {1600, 400, 0});
  race.Counter = &counter;
  race.counterText = &AddText(counterText, "", 260, Color::Yellow());

  GameObject& prize = Box(w, &canvas, "prizeInfoText", {0, 170, 0}, {900, 120, 0});
  AddText(prize, "", 80, Color::Yellow());
  race.prizeInfoText = &prize;
  // A banknote badge beside the prize line.
  GameObject& money = Box(w, &canvas, "moneyGot", {-330, 170, 0}, {150, 100, 0});
  AddImage(money, Color{0.16f, 0.55f, 0.25f, 1}, "icon_money");
  AddText(Fill(w, &money, "moneyGotSign"), "$", 80, Color{0.85f, 1, 0.85f, 1});
  race.moneyGot = &money;

  GameObject& bk = Fill(w, &canvas, "BkLoadingIndicator");
  AddImage(bk, Color{0, 0, 0, 0.6f});
  race.BkLoadingIndicator = &bk;
  GameObject& loading = Box(w, &canvas, "loadingIndicator", {0, -380, 0}, {600, 100, 0});
  AddText(loading, "Carregando...", 48);
  race.loadingIndicator = &loading;

  // The short fade of a car put back on the road.
  GameObject& recoverFade = Fill(w, &canvas, "recoverFade");
  Image& recoverImage = AddImage(recoverFade, Color::Clear(), "");
  recoverImage.raycastTarget = false;
  if (auto* recovery = w.FindAny("CarRecovery")->GetComponent<CarRecovery>()) recovery->fade = &recoverImage;

  // The fade covers everything, so it is the canvas's last child (the online area keeps it there).
  GameObject& fade = Fill(w, &canvas, "imagBK");
  Image& fadeImage = AddImage(fade, Color::Clear(), "");
  fadeImage.raycastTarget = false;
  race.imagBK = &fadeImage;

  // Shown only during a race; hidden from the first frame rather than one frame later when the race starts.
  for (GameObject* o : {&lapVisor, &panel, &counter, &prize, &money, &bk, &loading}) o->SetActive(false);
}

}  // namespace

void BuildRaceArea(World& w) {
  BuildCity(w);
  BuildStartGate(w);
  BuildWaypoints(w);

  GameObject& zone = w.CreateObject("RachaZone");
  zone.SetTag("zona_racha");
  zone.SetWorldPosition({city::kStartLineX + city::kRaceZoneDepth / 2, 2.0f, -kHalfWidth});
  auto& volume = zone.AddComponent<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {city::kRaceZoneDepth, 4.0f, kRoadWidth};
  auto& race = zone.AddComponent<StartRaceScript>();
  race.numeroDeVoltas = kLaps;

  GameObject& pos01 = w.CreateObject("pos01");
  pos01.SetWorldPosition(kGridPlayer);
  pos01.SetWorldRotation(FacingEast());
  GameObject& pos02 = w.CreateObject("pos02");
  pos02.SetWorldPosition(kGridOpponent);
  pos02.SetWorldRotation(FacingEast());
  race.pos01 = &pos01;
  race.pos02 = &pos02;

  Material& paint = w.GetMaterial("OponentPaint");
  paint.color = {0, 0, 1, 1};
  race.oponentColor = &paint;
  for (auto [name, model] :
       {std::pair{"AICarOpala", "opala"}, std::pair{"AICarCivic", "civic"}, std::pair{"AICarMaverick", "maverick"}}) {
    std::string n = name, m = model;
    GameObject& car = w.BuildTemplateObject([n, m](World& world) -> GameObject& { return BuildOpponent(world, n, m); });
    race.carAIInventory.push_back(&car);
  }

  // The trackers ride on the opponent models already; this one only answers when asked to attach more.
  w.CreateObject("AddRaceScriptToCollider").AddComponent<AddRaceScriptToCollider>();

  auto& recovery = w.CreateObject("CarRecovery").AddComponent<CarRecovery>();
  for (const city::Road& r : city::kRoads) recovery.roads.push_back({r.x0, r.z0, r.x1, r.z1});

  BuildRaceUi(w, race);
  BuildStreetHud(w, race);
  if (GameObject* pause = w.FindAny("mobileButton")) race.pauseMenu = pause->GetComponent<Button>();
}

}  // namespace g22

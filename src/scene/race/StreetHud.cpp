/*
 * Builds the street display under the shared uIControllers object and hands its widgets to one
 * DrivingHud component. Each builder creates plates, texts and rectangles, then stores pointers or
 * refs to them in that component, which is the only state they share. BuildStreetHud runs the
 * builders in turn, then links widgets the race screens already own and fills in the circuit's
 * corners. The race's lapVisor and counterText must therefore be set before it is called.
 */
#include "scene/race/StreetHud.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "game/race/DrivingHud.h"
#include "game/race/StartRaceScript.h"
#include "scene/SceneKit.h"
#include "scene/race/CityLayout.h"

namespace g22 {

namespace {

using namespace kit;

const Color kPlate{0.04f, 0.05f, 0.08f, 0.7f};
const Color kYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

// Anchors of a world point (x, z) on the map, in 0..1 of the map's rectangle.
Vec3 OnMap(float x, float z) {
  // Shifts the ground's range from -half..+half to 0..1 on each axis: the world origin gives (0.5,
  // 0.5), the south-west corner (0, 0). Points beyond the ground land outside the map.
  return {(x + city::kGroundHalfX) / (2 * city::kGroundHalfX), (z + city::kGroundHalfZ) / (2 * city::kGroundHalfZ), 0};
}

// Speed, gear and nitrous, above the pedals on the right.
void BuildGauges(World& w, GameObject& parent, DrivingHud& hud) {
  GameObject& panel = Rect(w, &parent, "speedPanel", {0.80f, 0.23f, 0}, {0.985f, 0.42f, 0});
  AddImage(panel, kPlate, "panel");
  hud.speedText = &AddText(Box(w, &panel, "speedText", {0, 52, 0}, {340, 80, 0}), "0 km/h", 64, Color::White());
  hud.gearText = &AddText(Box(w, &panel, "gearText", {0, -4, 0}, {340, 46, 0}), "Marcha 1", 34, kYellow);
  hud.nitroText = &AddText(Box(w, &panel, "nitroText", {0, -50, 0}, {340, 40, 0}), "Sem nitro", 28);
  GameObject& track = Box(w, &panel, "nitroTrack", {0, -82, 0}, {hud.nitroBarWidth, 14, 0});
  AddImage(track, Color{0.2f, 0.2f, 0.25f, 0.9f}, "");
  // Both x anchors sit on the track's left edge and the pivot is there too, so the bar starts
  // empty and any width it gets extends rightwards.
  GameObject& bar = Rect(w, &track, "nitroBar", {0, 0, 0}, {0, 1, 0}, {}, {0, 0, 0}, {0, 0.5f, 0});
  AddImage(bar, Color{0.2f, 0.7f, 1.0f, 1}, "");
  hud.nitroBar = bar.GetComponent<UiRect>();
}

// Lap time and who is ahead under the lap counter; the lap times beside the result.
void BuildRaceInfo(World& w, GameObject& parent, DrivingHud& hud) {
  GameObject& info = Rect(w, &parent, "raceInfo", {0.71f, 0.72f, 0}, {0.9f, 0.855f, 0});
  AddImage(info, kPlate, "panel");
  hud.lapTimeText = &AddText(Rect(w, &info, "lapTimeText", {0, 0.5f, 0}, {1, 1, 0}), "", 36);
  hud.aheadText = &AddText(Rect(w, &info, "aheadText", {0, 0, 0}, {1, 0.5f, 0}), "", 32);
  hud.racePanel = info.Ref();
  info.SetActive(false);

  GameObject& times = Rect(w, &parent, "raceLapTimes", {0.74f, 0.45f, 0}, {0.98f, 0.68f, 0});
  AddImage(times, kPlate, "panel");
  // Four equal rows from the top down: row 0 spans 0.75 to 1, row 3 spans 0 to 0.25 and is the
  // yellow one.
  for (int i = 0; i < 4; ++i) {
    const float top = 1.0f - 0.25f * static_cast<float>(i);
    GameObject& line = Rect(w, &times, "lapTimeLine" + std::to_string(i), {0, top - 0.25f, 0}, {1, top, 0});
    hud.lapTimeLines.push_back(&AddText(line, "", 34, i == 3 ? kYellow : Color::White()));
  }
  hud.lapTimesPanel = times.Ref();
  times.SetActive(false);
}

// The whole city seen from above, north up: the roads, the race zone, the garage entrance and the car.
void BuildMap(World& w, GameObject& parent, DrivingHud& hud, Vec3 raceZone, Vec3 garageEntrance) {
  // Anchors are fractions of the parent's width and height, so the 1920/1080 factor keeps the map
  // in the ground's proportions on a 16:9 parent. For a square ground, 0.15 of 1920 is 288 and
  // 0.267 of 1080 is also 288.
  const float width = 0.15f, height = width * 1920.0f / 1080.0f * city::kGroundHalfZ / city::kGroundHalfX;
  GameObject& map = Rect(w, &parent, "cityMap", {0.012f, 0.23f, 0}, {0.012f + width, 0.23f + height, 0});
  AddImage(map, Color{0.12f, 0.22f, 0.12f, 0.75f}, "");
  for (const city::Road& r : city::kRoads) {
    // The (x0, z0) corner becomes the lower anchor, so a road must have x0 <= x1 and z0 <= z1.
    GameObject& road = Rect(w, &map, std::string("map") + r.name, OnMap(r.x0, r.z0), OnMap(r.x1, r.z1));
    AddImage(road, Color{0.55f, 0.55f, 0.58f, 1}, "");
  }
  // Equal lower and upper anchors pin a marker to one point, leaving its size at 30 by 30 whatever
  // the map's size. An empty letter adds no text; a null one is not allowed.
  auto marker = [&](const char* name, Vec3 at, Color color, const char* letter, Color ink) {
    const Vec3 a = OnMap(at.x, at.z);
    GameObject& m = Rect(w, &map, name, a, a, {}, {30, 30, 0});
    AddImage(m, color, "");
    if (*letter) AddText(Fill(w, &m, "Text"), letter, 24, ink);
    return &m;
  };
  marker("mapRaceZone", raceZone, kYellow, "R", Color::Black());
  marker("mapGarage", garageEntrance, Color{0.2f, 0.45f, 1.0f, 1}, "G", Color::White());
  // The car's marker is moved from the map's centre, so it hangs from a point there.
  GameObject& centre = Rect(w, &map, "mapCentre", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {}, {0, 0, 0});
  GameObject* player = &Rect(w, &centre, "mapPlayer", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {}, {18, 18, 0});
  AddImage(*player, Color::White(), "");
  hud.mapPanel = map.GetComponent<UiRect>();
  hud.mapPlayer = player->GetComponent<UiRect>();
  // These bounds must match the range OnMap uses, or the car's marker would disagree with the
  // roads drawn beneath it.
  hud.mapWorldMin = {-city::kGroundHalfX, 0, -city::kGroundHalfZ};
  hud.mapWorldMax = {city::kGroundHalfX, 0, city::kGroundHalfZ};
}

}  // namespace

void BuildStreetHud(World& w, StartRaceScript& race) {
  GameObject& controls = Need(w, "uIControllers");
  auto& hud = w.CreateObject("DrivingHud").AddComponent<DrivingHud>();
  BuildGauges(w, controls, hud);
  BuildRaceInfo(w, controls, hud);
  const Vec3 zone = race.Object().WorldPosition();
  const GameObject* entrance = w.FindAny("Concessionaria");
  // With no entrance object, the garage marker is placed at a default Vec3.
  BuildMap(w, controls, hud, zone, entrance ? entrance->WorldPosition() : Vec3{});

  if (GameObject* visor = race.lapVisor.Get()) hud.lapBox = visor->GetComponent<Image>();
  if (Text* t = race.counterText.Get()) hud.resultText = t->Object().GetComponent<UiRect>();
  // Same position BuildRaceUi gives counterText; the result place is 290 units higher.
  hud.countdownPlace = {0, 40, 0};
  hud.resultPlace = {0, 330, 0};
  // Corners in driving order, east from the start line and then anticlockwise seen from above,
  // like the waypoints. The first point is not repeated at the end.
  hud.circuit = {{city::kStartLineX, 0, -city::kHalfWidth},
                 {city::kHalfLength, 0, -city::kHalfWidth},
                 {city::kHalfLength, 0, city::kHalfWidth},
                 {-city::kHalfLength, 0, city::kHalfWidth},
                 {-city::kHalfLength, 0, -city::kHalfWidth}};
}

}  // namespace g22

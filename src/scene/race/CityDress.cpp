#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "engine/Render.h"
#include "engine/World.h"
#include "scene/race/CityLayout.h"

namespace g22::city {

namespace {

GameObject& Piece(World& w, GameObject& parent, std::string name, std::string mesh, Vec3 position, Vec3 scale,
                  Material* material, float yaw = 0) {
  GameObject& o = w.CreateObject(std::move(name), &parent);
  o.SetLocalPosition(position);
  o.SetLocalScale(scale);
  if (yaw != 0) o.SetLocalRotation(Quat::Euler(0, yaw, 0));
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.mesh = std::move(mesh);
  if (material != nullptr) mr.materials = {material};
  return o;
}

std::string Num(float v) { return std::to_string(static_cast<int>(v + 0.5f)); }

}  // namespace

void DressCity(World& w) {
  Material& pavement = w.GetMaterial("CityPavement");
  pavement.color = {0.56f, 0.55f, 0.52f, 1};
  GameObject& dress = w.CreateObject("CityDress");

  const float inX = kHalfLength - kRoadWidth / 2, inZ = kHalfWidth - kRoadWidth / 2;    // the loop's inner edges
  const float outX = kHalfLength + kRoadWidth / 2, outZ = kHalfWidth + kRoadWidth / 2;  // and its outer ones
  const float y = kPavementTop / 2, t = kPavementTop;
  // Pieces of [a, b] either side of an avenue's mouth, which runs out of town across the middle (|v| < half road).
  const float gap = kRoadWidth / 2;
  auto spans = [gap](float a, float b) { return std::array<std::pair<float, float>, 2>{{{a, -gap}, {gap, b}}}; };
  // Pavements: the two blocks inside the loop either side of the cross street, and a strip all round outside
  // broken where the avenues leave.
  for (float sz : {-1.0f, 1.0f}) {
    float z0 = kRoadWidth / 2, z1 = inZ;
    Piece(w, dress, "Pavement", "box", {0, y, sz * (z0 + z1) / 2}, {2 * inX, t, z1 - z0}, &pavement);
    for (auto [a, b] : spans(-(outX + kPavement), outX + kPavement)) {
      Piece(w, dress, "Pavement", "box", {(a + b) / 2, y, sz * (outZ + kPavement / 2)}, {b - a, t, kPavement},
            &pavement);
    }
    for (auto [a, b] : spans(-outZ, outZ))
      Piece(w, dress, "Pavement", "box", {sz * (outX + kPavement / 2), y, (a + b) / 2}, {kPavement, t, b - a},
            &pavement);
  }

  // Red and white kerbs along every edge of the race line, as on a street circuit.
  auto kerb = [&](Vec3 at, float length, float yaw) {
    Piece(w, dress, "Kerb", "kerb:" + Num(length), at, {1, 1, 1}, nullptr, yaw);
  };
  for (float s : {-1.0f, 1.0f}) {
    kerb({0, 0, s * inZ}, 2 * inX, 0);
    for (auto [a, b] : spans(-outX, outX)) kerb({(a + b) / 2, 0, s * outZ}, b - a, 0);
    kerb({s * inX, 0, -(inZ + kRoadWidth / 2) / 2}, inZ - kRoadWidth / 2, 90);
    kerb({s * inX, 0, (inZ + kRoadWidth / 2) / 2}, inZ - kRoadWidth / 2, 90);
    for (auto [a, b] : spans(-outZ, outZ)) kerb({s * outX, 0, (a + b) / 2}, b - a, 90);
    kerb({0, 0, s * kRoadWidth / 2}, 2 * inX, 0);
  }

  // Lane markings: a dashed middle line and solid edge lines down each road.
  const std::string marks = "marks:" + Num(kRoadWidth);
  for (const Road& r : kRoads) {
    const bool alongX = r.x1 - r.x0 > r.z1 - r.z0;
    Piece(w, dress, "Markings", marks + ":" + Num(alongX ? r.x1 - r.x0 : r.z1 - r.z0),
          {(r.x0 + r.x1) / 2, 0, (r.z0 + r.z1) / 2}, {1, 1, 1}, nullptr, alongX ? 0 : 90);
  }

  // Street lights on the outer pavements, leaning over the road; trees inside the loop.
  for (float s : {-1.0f, 1.0f}) {
    for (float x = -outX + 8; x < outX - 4; x += 24)
      if (std::fabs(x) > gap + 2)
        Piece(w, dress, "StreetLight", "streetlight", {x, t, s * (outZ + 0.8f)}, {1, 1, 1}, nullptr, s > 0 ? 180 : 0);
    for (float z = -outZ + 8; z < outZ - 4; z += 24)
      if (std::fabs(z) > gap + 2)
        Piece(w, dress, "StreetLight", "streetlight", {s * (outX + 0.8f), t, z}, {1, 1, 1}, nullptr, s > 0 ? 270 : 90);
    for (float x = -inX + 10; x < inX - 6; x += 16)
      Piece(w, dress, "Tree", "tree", {x, t, s * (inZ - 2.5f)}, {1, 1, 1}, nullptr,
            static_cast<float>(static_cast<int>(x * 37) % 360));
    for (float z = kRoadWidth / 2 + 6; z < inZ - 4; z += 14)
      for (float sz : {-1.0f, 1.0f})
        Piece(w, dress, "Tree", "tree", {s * (inX - 2.5f), t, sz * z}, {1, 1, 1}, nullptr,
              static_cast<float>(static_cast<int>(z * 53) % 360));
    // Barriers at the far edge of the east and west pavements, where no building closes the city.
    for (auto [a, b] : spans(-outZ - kPavement, outZ + kPavement))
      Piece(w, dress, "Barrier", "barrier:" + Num(b - a), {s * (outX + kPavement - 0.4f), t, (a + b) / 2}, {1, 1, 1},
            nullptr, 90);
  }
}

std::string BuildingMesh(int style, Vec3 size) {
  // Storeys of 3 m and bays of 3.5 m, so the windows keep their shape whatever the block's size.
  auto count = [](float v, float each) { return std::to_string(std::max(1, static_cast<int>(v / each))); };
  return "building:" + std::to_string(style) + ":" + count(size.y, 3.0f) + ":" + count(size.x, 3.5f) + ":" +
         count(size.z, 3.5f);
}

}  // namespace g22::city

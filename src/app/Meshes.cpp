#include "app/Meshes.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace g22::app {

namespace {

struct Rgb {
  float r, g, b;
};
constexpr Rgb kGlass{0.12f, 0.16f, 0.22f};
constexpr Rgb kRubber{0.07f, 0.07f, 0.08f};
constexpr Rgb kTrim{0.15f, 0.15f, 0.16f};
constexpr Rgb kChrome{0.78f, 0.80f, 0.84f};
constexpr Rgb kHeadlight{1.0f, 0.96f, 0.78f};
constexpr Rgb kTaillight{0.75f, 0.06f, 0.05f};
constexpr Rgb kWhite{0.93f, 0.93f, 0.90f};
constexpr Rgb kPaint{1, 1, 1};

class Builder {
 public:
  MeshData data;

  void Tri(Vec3 a, Vec3 b, Vec3 c, Rgb col, float paint, Vec3 inside) {
    Vec3 n = Cross(b - a, c - a).Normalized();
    Vec3 mid = (a + b + c) / 3.0f;
    // Wound counter-clockwise seen from outside, so the renderer can skip the faces turned away from it.
    if (Dot(n, mid - inside) < 0) {
      n = -n;
      std::swap(b, c);
    }
    for (Vec3 p : {a, b, c}) data.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, col.r, col.g, col.b, paint});
  }
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Rgb col, float paint, Vec3 inside) {
    Tri(a, b, c, col, paint, inside);
    Tri(a, c, d, col, paint, inside);
  }
  // Eight corners: bottom (x-,z-), (x+,z-), (x+,z+), (x-,z+), then the top ones in the same order.
  void Hex(const std::array<Vec3, 8>& v, Rgb col, float paint) {
    Vec3 c{};
    for (const Vec3& p : v) c += p;
    c = c / 8.0f;
    Quad(v[0], v[1], v[2], v[3], col, paint, c);
    Quad(v[4], v[5], v[6], v[7], col, paint, c);
    Quad(v[0], v[1], v[5], v[4], col, paint, c);
    Quad(v[1], v[2], v[6], v[5], col, paint, c);
    Quad(v[2], v[3], v[7], v[6], col, paint, c);
    Quad(v[3], v[0], v[4], v[7], col, paint, c);
  }
  void Box(Vec3 mn, Vec3 mx, Rgb col, float paint) {
    Hex({Vec3{mn.x, mn.y, mn.z},
         {mx.x, mn.y, mn.z},
         {mx.x, mn.y, mx.z},
         {mn.x, mn.y, mx.z},
         {mn.x, mx.y, mn.z},
         {mx.x, mx.y, mn.z},
         {mx.x, mx.y, mx.z},
         {mn.x, mx.y, mx.z}},
        col, paint);
  }
  // A slab between two z stations, each with its own bottom/top height and half widths (bottom, top).
  void Section(float z0, float y0b, float y0t, float w0b, float w0t, float z1, float y1b, float y1t, float w1b,
               float w1t, Rgb col, float paint) {
    Hex({Vec3{-w0b, y0b, z0},
         {w0b, y0b, z0},
         {w1b, y1b, z1},
         {-w1b, y1b, z1},
         {-w0t, y0t, z0},
         {w0t, y0t, z0},
         {w1t, y1t, z1},
         {-w1t, y1t, z1}},
        col, paint);
  }
  // A ring or disc about the x axis: between radii r0..r1 at x, facing along x.
  void Annulus(float x, float r0, float r1, int seg, Rgb col, float paint, float insideX) {
    for (int i = 0; i < seg; ++i) {
      float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
      Vec3 p0{x, r0 * std::sin(a0), r0 * std::cos(a0)}, p1{x, r0 * std::sin(a1), r0 * std::cos(a1)};
      Vec3 q0{x, r1 * std::sin(a0), r1 * std::cos(a0)}, q1{x, r1 * std::sin(a1), r1 * std::cos(a1)};
      Vec3 in{insideX, 0, 0};
      if (r0 <= 0) {
        Tri(p0, q0, q1, col, paint, in);
      } else {
        Quad(p0, q0, q1, p1, col, paint, in);
      }
    }
  }
  // The outer surface of a tube about the x axis.
  void Tube(float x0, float x1, float r, int seg, Rgb col, float paint) {
    for (int i = 0; i < seg; ++i) {
      float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
      Vec3 a{x0, r * std::sin(a0), r * std::cos(a0)}, b{x1, r * std::sin(a0), r * std::cos(a0)};
      Vec3 c{x1, r * std::sin(a1), r * std::cos(a1)}, d{x0, r * std::sin(a1), r * std::cos(a1)};
      Quad(a, b, c, d, col, paint, Vec3{(x0 + x1) / 2, 0, 0});
    }
  }
};

MeshData UnitBox() {
  Builder b;
  b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kPaint, 1);
  return b.data;
}

// Upright like the engine's primitive: radius 0.5, height 2.
MeshData Cylinder() {
  Builder b;
  const int seg = 20;
  for (int i = 0; i < seg; ++i) {
    float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
    Vec3 p0{0.5f * std::cos(a0), -1, 0.5f * std::sin(a0)}, p1{0.5f * std::cos(a1), -1, 0.5f * std::sin(a1)};
    Vec3 q0{p0.x, 1, p0.z}, q1{p1.x, 1, p1.z};
    b.Quad(p0, p1, q1, q0, kPaint, 1, {0, 0, 0});
    b.Tri({0, 1, 0}, q0, q1, kPaint, 1, {0, 0, 0});
    b.Tri({0, -1, 0}, p1, p0, kPaint, 1, {0, 0, 0});
  }
  return b.data;
}

// An exhaust flame along -z from the pipe's mouth at the origin, unit length: an outer cone that takes the
// renderer's colour (orange, or blue under nitrous) round a pale core.
MeshData Flame() {
  Builder b;
  const int seg = 8;
  for (int layer = 0; layer < 2; ++layer) {
    float r = layer == 0 ? 0.5f : 0.28f, len = layer == 0 ? 1.0f : 0.62f;
    Rgb col = layer == 0 ? kPaint : Rgb{1.0f, 0.95f, 0.75f};
    Vec3 tip{0, 0, -len};
    for (int i = 0; i < seg; ++i) {
      float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
      Vec3 p0{r * std::cos(a0), r * std::sin(a0), 0}, p1{r * std::cos(a1), r * std::sin(a1), 0};
      b.Tri(p0, p1, tip, col, layer == 0 ? 1.0f : 0.0f, {0, 0, -len * 0.3f});
    }
  }
  return b.data;
}

// A wheel turning about x: tyre radius 0.32, width 0.22; the rim style tells the wheel options apart.
MeshData Wheel(int style) {
  Builder b;
  const float rt = 0.32f, hw = 0.11f;
  const int seg = 14;
  b.Tube(-hw, hw, rt, seg, kRubber, 0);
  size_t tyreEnd = b.data.vertices.size();
  float face = hw + 0.005f;
  float rr = 0.21f;
  switch (style % 4) {
    case 0: {  // pressed steel: a flat grey disc with four holes and a small cap
      b.Annulus(face, 0.0f, rr, seg, {0.45f, 0.46f, 0.48f}, 0, 0);
      for (int i = 0; i < 4; ++i) {
        float a = kPi / 2 * i + kPi / 4;
        float cy = 0.13f * std::sin(a), cz = 0.13f * std::cos(a);
        b.Box({face, cy - 0.03f, cz - 0.03f}, {face + 0.004f, cy + 0.03f, cz + 0.03f}, kRubber, 0);
      }
      b.Annulus(face + 0.01f, 0.0f, 0.06f, 10, kChrome, 0, 0);
      break;
    }
    case 1: {  // five wide spokes in silver
      b.Annulus(face, rr - 0.03f, rr, seg, kChrome, 0, 0);
      b.Annulus(face - 0.03f, 0.0f, rr, seg, kTrim, 0, -1);
      for (int i = 0; i < 5; ++i) {
        float a = 2 * kPi * i / 5;
        Vec3 dir{0, std::sin(a), std::cos(a)}, side{0, std::cos(a), -std::sin(a)};
        Vec3 p0 = side * 0.035f, p1 = side * -0.035f, p2 = dir * rr + side * -0.05f, p3 = dir * rr + side * 0.05f;
        Vec3 o{face + 0.01f, 0, 0};
        b.Quad(p0 + o, p1 + o, p2 + o, p3 + o, kChrome, 0, {0, 0, 0});
      }
      b.Annulus(face + 0.012f, 0.0f, 0.05f, 10, kChrome, 0, 0);
      break;
    }
    case 2: {  // many thin dark spokes with a gold lip: a sporty mesh wheel
      b.Annulus(face, rr - 0.02f, rr + 0.01f, seg, {0.85f, 0.68f, 0.2f}, 0, 0);
      b.Annulus(face - 0.03f, 0.0f, rr, seg, {0.05f, 0.05f, 0.05f}, 0, -1);
      for (int i = 0; i < 12; ++i) {
        float a = 2 * kPi * i / 12;
        Vec3 dir{0, std::sin(a), std::cos(a)}, side{0, std::cos(a), -std::sin(a)};
        Vec3 o{face + 0.008f, 0, 0};
        b.Quad(o + side * 0.01f, o - side * 0.01f, o + dir * rr - side * 0.012f, o + dir * rr + side * 0.012f,
               {0.25f, 0.25f, 0.27f}, 0, {0, 0, 0});
      }
      b.Annulus(face + 0.012f, 0.0f, 0.045f, 10, {0.85f, 0.68f, 0.2f}, 0, 0);
      break;
    }
    default: {  // deep dish: a wide chrome lip and a painted-colour (tint) centre
      b.Annulus(face, 0.15f, rr + 0.02f, seg, kChrome, 0, 0);
      b.Tube(face - 0.06f, face, 0.15f, seg, kChrome, 0);
      b.Annulus(face - 0.06f, 0.0f, 0.15f, seg, kPaint, 1, -1);
      b.Annulus(face - 0.05f, 0.0f, 0.04f, 8, kChrome, 0, 0);
      break;
    }
  }
  // The same rim on the inner face: the scene mounts one model on both sides of the car without mirroring it.
  size_t rimEnd = b.data.vertices.size();
  // Mirroring turns the winding over, so each copied triangle takes its corners in the other order.
  for (size_t i = tyreEnd; i + 2 < rimEnd; i += 3) {
    for (size_t k : {i, i + 2, i + 1}) {
      MeshVertex v = b.data.vertices[k];
      v.px = -v.px;
      v.nx = -v.nx;
      b.data.vertices.push_back(v);
    }
  }
  return b.data;
}

// Proportions of one car body (metres; origin on the ground at the car's centre; +z is the front).
struct CarShape {
  const char* key;
  float length, halfWidth;
  float sill;        // body bottom
  float belt;        // body top at the waist
  float hoodDrop;    // how much lower the hood's front edge is
  float deckDrop;    // how much lower the tail's top edge is
  float roof;        // roof height
  float screenBase;  // z of the windscreen base, fraction of half length (+ towards the front)
  float rearBase;    // z of the rear glass base, fraction of half length
  float frontRake;   // windscreen lean (m)
  float rearRake;    // rear glass lean (m)
  enum Kind { Saloon, Hatch, Estate, Beetle, Van, Pickup, Muscle } kind;
  bool ladder = false;
};

const std::vector<CarShape>& Shapes() {
  static const std::vector<CarShape> kShapes = {
      {"fusca", 4.05f, 0.78f, 0.30f, 0.78f, 0.30f, 0.25f, 1.50f, 0.30f, -0.35f, 0.45f, 0.9f, CarShape::Beetle},
      {"kombi", 4.30f, 0.86f, 0.30f, 1.15f, 0.05f, 0.05f, 1.95f, 0.92f, -0.95f, 0.08f, 0.05f, CarShape::Van},
      {"saveiro", 4.50f, 0.82f, 0.35f, 0.92f, 0.10f, 0.02f, 1.45f, 0.35f, -0.10f, 0.55f, 0.08f, CarShape::Pickup},
      {"gol", 3.80f, 0.81f, 0.30f, 0.88f, 0.10f, 0.05f, 1.40f, 0.40f, -0.80f, 0.50f, 0.15f, CarShape::Hatch},
      {"uno", 3.65f, 0.78f, 0.30f, 0.86f, 0.08f, 0.03f, 1.45f, 0.45f, -0.85f, 0.42f, 0.05f, CarShape::Hatch},
      {"celta", 3.75f, 0.80f, 0.30f, 0.90f, 0.15f, 0.05f, 1.42f, 0.38f, -0.78f, 0.62f, 0.25f, CarShape::Hatch},
      {"golf", 4.15f, 0.86f, 0.32f, 0.92f, 0.12f, 0.05f, 1.46f, 0.40f, -0.80f, 0.60f, 0.28f, CarShape::Hatch},
      {"punto", 4.05f, 0.85f, 0.32f, 0.92f, 0.18f, 0.06f, 1.48f, 0.30f, -0.82f, 0.75f, 0.30f, CarShape::Hatch},
      {"fiesta", 3.90f, 0.83f, 0.32f, 0.92f, 0.18f, 0.08f, 1.45f, 0.33f, -0.78f, 0.70f, 0.35f, CarShape::Hatch},
      {"golg5", 3.90f, 0.83f, 0.32f, 0.92f, 0.16f, 0.06f, 1.47f, 0.36f, -0.80f, 0.66f, 0.26f, CarShape::Hatch},
      {"opala", 4.80f, 0.88f, 0.30f, 0.86f, 0.05f, 0.04f, 1.36f, 0.30f, -0.40f, 0.50f, 0.45f, CarShape::Saloon},
      {"santana", 4.55f, 0.85f, 0.32f, 0.90f, 0.08f, 0.05f, 1.42f, 0.32f, -0.38f, 0.45f, 0.35f, CarShape::Saloon},
      {"voyage", 4.20f, 0.81f, 0.30f, 0.88f, 0.08f, 0.04f, 1.38f, 0.35f, -0.40f, 0.45f, 0.35f, CarShape::Saloon},
      {"passat", 4.30f, 0.82f, 0.30f, 0.86f, 0.10f, 0.04f, 1.37f, 0.33f, -0.50f, 0.48f, 0.55f, CarShape::Saloon},
      {"chevette", 4.20f, 0.79f, 0.28f, 0.84f, 0.06f, 0.04f, 1.33f, 0.33f, -0.42f, 0.48f, 0.40f, CarShape::Saloon},
      {"escort", 4.10f, 0.82f, 0.30f, 0.88f, 0.12f, 0.05f, 1.38f, 0.36f, -0.55f, 0.55f, 0.45f, CarShape::Saloon},
      {"astra", 4.25f, 0.86f, 0.32f, 0.92f, 0.15f, 0.05f, 1.44f, 0.34f, -0.50f, 0.66f, 0.50f, CarShape::Saloon},
      {"civic", 4.50f, 0.88f, 0.30f, 0.90f, 0.18f, 0.04f, 1.42f, 0.36f, -0.42f, 0.80f, 0.55f, CarShape::Saloon},
      {"brasilia", 4.00f, 0.80f, 0.30f, 0.86f, 0.10f, 0.06f, 1.43f, 0.42f, -0.90f, 0.40f, 0.05f, CarShape::Estate},
      {"camaro", 4.90f, 0.95f, 0.26f, 0.80f, 0.06f, 0.02f, 1.25f, 0.12f, -0.45f, 0.60f, 0.55f, CarShape::Muscle},
      {"maverick", 4.70f, 0.90f, 0.26f, 0.80f, 0.05f, 0.02f, 1.28f, 0.18f, -0.25f, 0.55f, 1.25f, CarShape::Muscle},
      {"unoescada", 3.65f, 0.78f, 0.30f, 0.86f, 0.08f, 0.03f, 1.45f, 0.45f, -0.85f, 0.42f, 0.05f, CarShape::Hatch,
       true},
  };
  return kShapes;
}

MeshData Car(const CarShape& s) {
  Builder b;
  float hl = s.length / 2, w = s.halfWidth;
  float zs = s.screenBase * hl, zr = s.rearBase * hl;
  float beltF = s.belt - s.hoodDrop, beltR = s.belt - s.deckDrop;
  float inset = 0.06f;
  if (s.kind == CarShape::Beetle) {
    // Round nose and tail: the lower body falls away at both ends, with fenders over the wheels.
    b.Section(-hl, s.sill + 0.12f, beltR, w - 0.18f, w - 0.25f, -hl * 0.55f, s.sill, s.belt - 0.05f, w - 0.05f,
              w - 0.08f, kPaint, 1);
    b.Section(-hl * 0.55f, s.sill, s.belt - 0.05f, w - 0.05f, w - 0.08f, hl * 0.45f, s.sill, s.belt, w - 0.05f,
              w - 0.08f, kPaint, 1);
    b.Section(hl * 0.45f, s.sill, s.belt, w - 0.05f, w - 0.08f, hl, s.sill + 0.15f, beltF, w - 0.2f, w - 0.3f, kPaint,
              1);
    for (float fz : {hl * 0.62f, -hl * 0.62f}) {
      b.Box({-w, s.sill + 0.15f, fz - 0.42f}, {w, s.belt - 0.12f, fz + 0.42f}, kPaint, 1);
    }
    // The dome: three slabs stepping in towards the roof.
    float y0 = s.belt, y1 = s.belt + (s.roof - s.belt) * 0.55f, y2 = s.roof;
    b.Section(zr - 0.25f, y0, y1, w - inset, w - 0.14f, zs + 0.1f, y0, y1, w - inset, w - 0.14f, kGlass, 0);
    b.Section(zr + 0.1f, y1, y2, w - 0.14f, w - 0.22f, zs - 0.3f, y1, y2, w - 0.14f, w - 0.22f, kPaint, 1);
    b.Section(zr - 0.26f, y0 - 0.01f, y1 - 0.15f, w - inset + 0.01f, w - 0.1f, zr + 0.25f, y0 - 0.01f, y1 - 0.05f,
              w - inset + 0.01f, w - 0.1f, kPaint, 1);
  } else {
    // Lower body: nose, middle and tail slabs so the hood and the deck can fall away.
    float zMidF = std::min(zs, hl * 0.9f), zMidR = std::max(zr, -hl * 0.9f);
    b.Section(zMidF, s.sill, s.belt, w, w - 0.02f, hl, s.sill + 0.05f, beltF, w - 0.06f, w - 0.1f, kPaint, 1);
    b.Section(zMidR, s.sill, s.belt, w, w - 0.02f, zMidF, s.sill, s.belt, w, w - 0.02f, kPaint, 1);
    b.Section(-hl, s.sill + 0.05f, beltR, w - 0.04f, w - 0.08f, zMidR, s.sill, s.belt, w, w - 0.02f, kPaint, 1);
    float cabinRear = zr, cabinRoofRear = zr + s.rearRake;
    if (s.kind == CarShape::Pickup) {
      cabinRear = -hl * 0.12f;
      cabinRoofRear = cabinRear + 0.05f;
      // The open bed: a dark floor inside the body sides.
      b.Box({-w + 0.06f, s.belt - 0.02f, -hl + 0.08f}, {w - 0.06f, s.belt + 0.005f, cabinRear}, kTrim, 0);
      for (float sx : {-1.0f, 1.0f}) {
        b.Box({sx > 0 ? w - 0.06f : -w, s.belt, -hl}, {sx > 0 ? w : -w + 0.06f, s.belt + 0.12f, cabinRear}, kPaint, 1);
      }
      b.Box({-w, s.belt, -hl}, {w, s.belt + 0.12f, -hl + 0.06f}, kPaint, 1);
    }
    // The greenhouse: glass sides leaning in, a painted roof slab on top.
    float yTop = s.roof - 0.05f;
    float zTopF = zs - s.frontRake, zTopR = cabinRoofRear;
    if (s.kind == CarShape::Estate || s.kind == CarShape::Van || s.kind == CarShape::Hatch)
      zTopR = std::max(zr + s.rearRake, -hl + 0.05f);
    if (s.kind == CarShape::Van) zTopF = zs - 0.1f;
    b.Section(cabinRear, s.belt, yTop, w - inset, w - 0.14f, zs, s.belt, yTop, w - inset, w - 0.14f, kGlass, 0);
    b.Hex({Vec3{-(w - 0.14f), yTop, cabinRear},
           {w - 0.14f, yTop, cabinRear},
           {w - 0.14f, yTop, zs},
           {-(w - 0.14f), yTop, zs},
           {-(w - 0.15f), yTop + 0.05f, zTopR},
           {w - 0.15f, yTop + 0.05f, zTopR},
           {w - 0.15f, yTop + 0.05f, zTopF},
           {-(w - 0.15f), yTop + 0.05f, zTopF}},
          kPaint, 1);
    // Pillars between the windows, so the glass reads as windows.
    float midZ = (zs + cabinRear) * 0.5f;
    b.Box({-(w - inset) - 0.01f, s.belt, midZ - 0.05f}, {-(w - 0.14f) + 0.0f, yTop, midZ + 0.05f}, kPaint, 1);
    b.Box({w - 0.14f, s.belt, midZ - 0.05f}, {w - inset + 0.01f, yTop, midZ + 0.05f}, kPaint, 1);
    if (s.kind == CarShape::Van) {
      // The two-tone front and the big badge of the bus.
      b.Box({-w + 0.02f, s.belt - 0.35f, hl - 0.01f}, {w - 0.02f, s.belt - 0.02f, hl + 0.02f}, kWhite, 0);
      b.Box({-0.12f, s.belt - 0.3f, hl + 0.02f}, {0.12f, s.belt - 0.06f, hl + 0.035f}, kChrome, 0);
    }
    if (s.kind == CarShape::Muscle) {
      b.Box({-0.28f, s.belt - 0.02f, zs + 0.4f}, {0.28f, s.belt + 0.07f, hl - 0.6f}, kTrim, 0);    // hood scoop
      b.Box({-w + 0.05f, beltR, -hl + 0.05f}, {w - 0.05f, beltR + 0.06f, -hl + 0.25f}, kTrim, 0);  // lip spoiler
      b.Box({-0.12f, s.belt - 0.005f, -hl}, {0.12f, s.belt + 0.002f, hl}, kWhite, 0);              // racing stripe
    }
    if (s.ladder) {
      float y = s.roof + 0.08f;
      for (float sx : {-0.42f, 0.42f})
        b.Box({sx - 0.025f, y, zr - 0.1f}, {sx + 0.025f, y + 0.04f, zs + 0.1f}, kChrome, 0);
      for (float z = zr; z <= zs + 0.01f; z += (zs - zr) / 6)
        b.Box({-0.42f, y, z - 0.02f}, {0.42f, y + 0.03f, z + 0.02f}, kChrome, 0);
      for (float sx : {-0.4f, 0.4f})
        for (float z : {zr + 0.1f, zs - 0.1f})
          b.Box({sx - 0.02f, s.roof - 0.02f, z - 0.02f}, {sx + 0.02f, y, z + 0.02f}, kTrim, 0);
    }
  }
  // Bumpers, lamps and the dark wheel arches.
  b.Box({-w + 0.02f, s.sill - 0.02f, hl - 0.02f}, {w - 0.02f, s.sill + 0.14f, hl + 0.06f},
        s.kind == CarShape::Beetle || s.kind == CarShape::Muscle ? kChrome : kTrim, 0);
  b.Box({-w + 0.02f, s.sill - 0.02f, -hl - 0.06f}, {w - 0.02f, s.sill + 0.14f, -hl + 0.02f},
        s.kind == CarShape::Beetle || s.kind == CarShape::Muscle ? kChrome : kTrim, 0);
  float lampY = s.kind == CarShape::Beetle ? s.belt - 0.2f : (s.sill + beltF) * 0.5f + 0.08f;
  float lampYr = (s.sill + beltR) * 0.5f + 0.08f;
  for (float sx : {-1.0f, 1.0f}) {
    float cx = sx * (w - 0.2f);
    b.Box({cx - 0.13f, lampY - 0.06f, hl + 0.005f}, {cx + 0.13f, lampY + 0.06f, hl + 0.04f}, kHeadlight, 0);
    b.Box({cx - 0.12f, lampYr - 0.06f, -hl - 0.04f}, {cx + 0.12f, lampYr + 0.06f, -hl - 0.005f}, kTaillight, 0);
    for (float az : {hl * 0.62f, -hl * 0.62f}) {
      float x0 = sx > 0 ? w + 0.001f : -w - 0.004f;
      b.Box({x0, s.sill - 0.01f, az - 0.38f}, {x0 + 0.003f, s.sill + 0.28f, az + 0.38f}, kRubber, 0);
    }
  }
  return b.data;
}

}  // namespace

const std::vector<std::string>& CarKeys() {
  static const std::vector<std::string> kKeys = [] {
    std::vector<std::string> k;
    for (const CarShape& s : Shapes()) k.push_back(s.key);
    return k;
  }();
  return kKeys;
}

std::vector<ShadowVertex> BuildShadowMesh() {
  // A superellipse (|x|^4 + |z|^4 = 1) reads as a rounded rectangle and keeps a smooth normal all round.
  constexpr int kSegments = 32;
  struct Ring {
    float scale, grow, shade;
  };
  // From the middle out: nearly even under the car, lighter at its outline, gone a hand's width beyond it. The
  // inner ring is the outline scaled down rather than pushed in, which would fold over at the tight corners.
  constexpr std::array<Ring, 4> kRings{{{0, 0, 0.42f}, {0.65f, 0, 0.47f}, {1, 0, 0.72f}, {1, 0.4f, 1}}};
  auto corner = [](int i, const Ring& ring) {
    float a = 2 * kPi * static_cast<float>(i % kSegments) / kSegments;
    float c = std::cos(a), s = std::sin(a);
    float x = std::copysign(std::sqrt(std::fabs(c)), c), z = std::copysign(std::sqrt(std::fabs(s)), s);
    // The outline's gradient there; the middle has none and is never pushed.
    float nx = std::copysign(std::fabs(c) * std::sqrt(std::fabs(c)), c);
    float nz = std::copysign(std::fabs(s) * std::sqrt(std::fabs(s)), s);
    if (ring.scale == 0) nx = 1, nz = 0;
    return ShadowVertex{x * ring.scale, z * ring.scale, nx, nz, ring.grow, ring.shade};
  };
  std::vector<ShadowVertex> out;
  // Corners taken with the angle falling, so each face winds like the models' faces with its normal up.
  for (size_t r = 0; r + 1 < kRings.size(); ++r) {
    for (int i = 0; i < kSegments; ++i) {
      ShadowVertex a0 = corner(i, kRings[r]), a1 = corner(i + 1, kRings[r]);
      ShadowVertex b0 = corner(i, kRings[r + 1]), b1 = corner(i + 1, kRings[r + 1]);
      out.insert(out.end(), {a0, b1, b0});
      if (r > 0) out.insert(out.end(), {a0, a1, b1});
    }
  }
  return out;
}

MeshData BuildMesh(const std::string& name) {
  if (name == "cylinder") return Cylinder();
  if (name == "flame") return Flame();
  if (name.rfind("wheel:", 0) == 0) return Wheel(std::atoi(name.c_str() + 6));
  if (name.rfind("car:", 0) == 0) {
    std::string key = name.substr(4);
    for (const CarShape& s : Shapes())
      if (key == s.key) return Car(s);
    return Car(Shapes()[3]);
  }
  return UnitBox();
}

}  // namespace g22::app

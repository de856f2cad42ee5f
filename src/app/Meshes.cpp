#include "app/Meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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
  float face = hw + 0.005f;
  float rr = 0.21f;
  // The tyre turned from its section: sidewalls bulging out from the rim, rounded shoulders, the tread.
  {
    const std::array<std::pair<float, float>, 7> section{{{-hw + 0.01f, rr},
                                                          {-hw, rr + 0.05f},
                                                          {-hw + 0.01f, rt - 0.035f},
                                                          {-hw + 0.04f, rt},
                                                          {hw - 0.04f, rt},
                                                          {hw - 0.01f, rt - 0.035f},
                                                          {hw, rr + 0.05f}}};
    const int ring = 20;
    for (size_t k = 0; k + 1 < section.size() + 1; ++k) {
      auto [x0, r0] = section[k];
      auto [x1, r1] = k + 1 < section.size() ? section[k + 1] : std::pair{hw - 0.01f, rr};
      Rgb col = (k == 3) ? Rgb{0.06f, 0.06f, 0.065f} : kRubber;
      for (int i = 0; i < ring; ++i) {
        float a0 = 2 * kPi * i / ring, a1 = 2 * kPi * (i + 1) / ring;
        auto at = [](float x, float r, float a) { return Vec3{x, r * std::sin(a), r * std::cos(a)}; };
        b.Quad(at(x0, r0, a0), at(x1, r1, a0), at(x1, r1, a1), at(x0, r0, a1), col, 0, {0, 0, 0});
      }
    }
  }
  size_t tyreEnd = b.data.vertices.size();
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

// Materials a mesh corner can take (MeshVertex::paint): its own colour, the body paint, glass, a lamp that lights
// itself, or polished metal.
constexpr float kMatGlass = 2, kMatLamp = 3, kMatMetal = 4;
constexpr Rgb kUnder{0.05f, 0.05f, 0.055f};
constexpr Rgb kGrille{0.06f, 0.06f, 0.07f};
constexpr Rgb kIndicator{1.0f, 0.55f, 0.1f};

enum : unsigned {
  kRoundLamps = 1,      // round headlamps
  kTwinLamps = 2,       // two round lamps a side
  kChromeBumpers = 4,   // the old cars' bright bumpers
  kStripes = 8,         // twin stripes over bonnet, roof and deck
  kScoop = 16,          // a bulge on the bonnet
  kSpoiler = 32,        // a lip on the tail
  kLadder = 64,         // a ladder on roof bars
  kBed = 128,           // an open load bed behind the cab
  kBus = 256,           // the bus: two-tone with a V on its flat front, split windscreen
  kBeetle = 512,        // separate round fenders, running boards and lamps on the wings
  kBigTail = 1024,      // tall tail lamp clusters up the rear pillars
  kBodyBumpers = 2048,  // the late models' bumpers, moulded in the body colour
};

// One model's shape. The side profile is given as heights at a few stations along the length (z as fractions of the
// half length, +1 the nose); the body is lofted through them and rounded off. Metres, origin on the ground at the
// car's middle. Length and width are the car's collision box, so the wheels (half length - 0.75 from the middle, half
// width - 0.08 out) fall in the arches.
struct CarShape {
  const char* key;
  float length, width;
  float sill;                                 // the body's lower edge between the wheels
  float nose, hood, cowl;                     // heights: top of the front face, the bonnet's front edge, screen base
  float screen, roofFront, roofRear, deckAt;  // z: windscreen base, roof's front and rear edges, rear glass base
  float roof, deck, tail;                     // heights: roof, the rear glass's base, top of the tail face
  float noseRound, tailRound;                 // how far (m) the plan view rounds off at each end
  float inset;                                // how much narrower the roof is than the body, each side
  float round;                                // 0 a boxy car .. 1 the rounded beetle
  int windows;                                // side windows each side
  unsigned flags;
};

// clang-format off
const std::vector<CarShape>& Shapes() {
  static const std::vector<CarShape> kShapes = {
      //  key          L     W     sill  nose  hood  cowl  screen roofF roofR  deckAt roof  deck  tail  nR    tR    inset round win flags
      {"fusca",     4.05f, 1.55f, 0.36f, 0.52f, 0.68f, 0.98f, 0.27f, 0.11f, -0.50f, -0.64f, 1.50f, 0.98f, 0.54f, 0.55f, 0.60f, 0.20f, 1.0f, 2, kBeetle | kChromeBumpers | kRoundLamps},
      {"kombi",     4.50f, 1.72f, 0.32f, 1.08f, 1.08f, 1.10f, 0.96f, 0.86f, -0.96f, -0.99f, 2.00f, 1.12f, 1.10f, 0.10f, 0.10f, 0.10f, 0.4f, 4, kBus | kRoundLamps | kChromeBumpers},
      {"saveiro",   4.50f, 1.70f, 0.33f, 0.72f, 0.80f, 0.98f, 0.36f, 0.08f, -0.18f, -0.24f, 1.50f, 0.98f, 0.96f, 0.40f, 0.15f, 0.14f, 0.2f, 1, kBed},
      {"gol",       3.80f, 1.60f, 0.31f, 0.74f, 0.80f, 0.94f, 0.40f, 0.10f, -0.62f, -0.93f, 1.40f, 0.96f, 0.92f, 0.25f, 0.15f, 0.13f, 0.0f, 2, 0},
      {"uno",       3.69f, 1.55f, 0.31f, 0.74f, 0.80f, 0.94f, 0.46f, 0.20f, -0.90f, -0.97f, 1.44f, 0.98f, 0.94f, 0.25f, 0.10f, 0.12f, 0.0f, 2, 0},
      {"celta",     3.74f, 1.62f, 0.31f, 0.72f, 0.80f, 0.96f, 0.40f, 0.02f, -0.76f, -0.94f, 1.43f, 1.02f, 0.98f, 0.45f, 0.25f, 0.15f, 0.4f, 2, kBodyBumpers},
      {"golf",      4.20f, 1.78f, 0.32f, 0.74f, 0.82f, 0.98f, 0.42f, 0.05f, -0.74f, -0.94f, 1.45f, 1.06f, 1.02f, 0.45f, 0.25f, 0.15f, 0.3f, 2, kBodyBumpers},
      {"punto",     4.06f, 1.69f, 0.33f, 0.72f, 0.82f, 0.98f, 0.52f, -0.04f, -0.74f, -0.94f, 1.49f, 1.08f, 1.04f, 0.60f, 0.30f, 0.16f, 0.5f, 3, kBigTail | kBodyBumpers},
      {"fiesta",    3.92f, 1.70f, 0.32f, 0.70f, 0.80f, 0.98f, 0.42f, 0.02f, -0.74f, -0.94f, 1.47f, 1.04f, 1.00f, 0.55f, 0.30f, 0.16f, 0.5f, 3, kBigTail | kBodyBumpers},
      {"golg5",     3.90f, 1.73f, 0.32f, 0.72f, 0.82f, 0.98f, 0.44f, 0.02f, -0.66f, -0.92f, 1.48f, 1.06f, 1.02f, 0.50f, 0.25f, 0.15f, 0.4f, 3, kBodyBumpers},
      {"opala",     4.75f, 1.76f, 0.30f, 0.72f, 0.78f, 0.90f, 0.28f, 0.02f, -0.36f, -0.58f, 1.38f, 0.90f, 0.86f, 0.15f, 0.15f, 0.14f, 0.1f, 3, kChromeBumpers | kRoundLamps | kTwinLamps},
      {"santana",   4.55f, 1.70f, 0.32f, 0.76f, 0.80f, 0.94f, 0.30f, 0.04f, -0.40f, -0.60f, 1.40f, 0.96f, 0.94f, 0.15f, 0.12f, 0.13f, 0.0f, 3, 0},
      {"voyage",    4.22f, 1.66f, 0.32f, 0.72f, 0.82f, 0.98f, 0.34f, 0.00f, -0.42f, -0.62f, 1.46f, 1.04f, 1.00f, 0.45f, 0.25f, 0.15f, 0.4f, 3, kBodyBumpers},
      {"passat",    4.20f, 1.63f, 0.30f, 0.70f, 0.76f, 0.90f, 0.34f, 0.08f, -0.30f, -0.84f, 1.36f, 0.92f, 0.90f, 0.15f, 0.15f, 0.14f, 0.1f, 2, kChromeBumpers | kRoundLamps | kTwinLamps},
      {"chevette",  4.20f, 1.57f, 0.30f, 0.68f, 0.74f, 0.88f, 0.28f, 0.04f, -0.38f, -0.58f, 1.33f, 0.90f, 0.86f, 0.20f, 0.15f, 0.13f, 0.1f, 2, kChromeBumpers},
      {"escort",    4.05f, 1.64f, 0.31f, 0.70f, 0.78f, 0.92f, 0.36f, 0.04f, -0.50f, -0.78f, 1.40f, 0.98f, 0.96f, 0.30f, 0.20f, 0.14f, 0.2f, 2, 0},
      {"astra",     4.11f, 1.71f, 0.32f, 0.70f, 0.80f, 0.98f, 0.40f, -0.04f, -0.58f, -0.92f, 1.43f, 1.02f, 0.98f, 0.60f, 0.30f, 0.16f, 0.6f, 3, kBodyBumpers},
      {"civic",     4.50f, 1.75f, 0.30f, 0.68f, 0.78f, 0.94f, 0.48f, -0.06f, -0.40f, -0.68f, 1.43f, 1.00f, 0.98f, 0.60f, 0.30f, 0.16f, 0.4f, 3, kSpoiler | kBodyBumpers},
      {"brasilia",  4.00f, 1.60f, 0.31f, 0.72f, 0.80f, 0.90f, 0.42f, 0.18f, -0.86f, -0.94f, 1.45f, 0.94f, 0.90f, 0.15f, 0.10f, 0.10f, 0.1f, 2, 0},
      {"camaro",    4.80f, 1.90f, 0.30f, 0.70f, 0.80f, 0.98f, 0.10f, -0.14f, -0.42f, -0.62f, 1.36f, 1.00f, 0.98f, 0.40f, 0.20f, 0.16f, 0.3f, 1, kStripes | kScoop | kSpoiler | kBodyBumpers},
      {"maverick",  4.70f, 1.80f, 0.28f, 0.70f, 0.74f, 0.86f, 0.22f, 0.00f, -0.22f, -0.72f, 1.34f, 0.88f, 0.86f, 0.15f, 0.15f, 0.14f, 0.1f, 1, kChromeBumpers | kRoundLamps | kStripes},
      {"unoescada", 3.69f, 1.55f, 0.31f, 0.74f, 0.80f, 0.94f, 0.46f, 0.20f, -0.90f, -0.97f, 1.44f, 0.98f, 0.94f, 0.25f, 0.10f, 0.12f, 0.0f, 2, kLadder},
  };
  return kShapes;
}
// clang-format on

constexpr float kWheelRadius = 0.33f;
constexpr float kArchRadius = 0.37f;
// Each model's axles, ahead of and behind its middle (m): its own wheelbase and overhangs. The scene mounts the
// wheels at the same places (WheelArches tests that they agree).
const std::map<std::string, std::pair<float, float>>& Axles() {
  static const std::map<std::string, std::pair<float, float>> kAxles = {
      {"fusca", {1.245f, 1.145f}},  {"brasilia", {1.28f, 1.12f}},  {"gol", {1.15f, 1.21f}},
      {"chevette", {1.35f, 1.04f}}, {"opala", {1.475f, 1.195f}},   {"uno", {1.125f, 1.235f}},
      {"escort", {1.175f, 1.225f}}, {"santana", {1.375f, 1.175f}}, {"golg5", {1.15f, 1.32f}},
      {"voyage", {1.31f, 1.16f}},   {"fiesta", {1.18f, 1.31f}},    {"saveiro", {1.445f, 1.305f}},
      {"punto", {1.19f, 1.32f}},    {"golf", {1.22f, 1.29f}},      {"unoescada", {1.125f, 1.235f}},
      {"astra", {1.215f, 1.395f}},  {"celta", {1.15f, 1.29f}},     {"kombi", {1.4f, 1.0f}},
      {"civic", {1.3f, 1.4f}},      {"camaro", {1.45f, 1.29f}},    {"maverick", {1.4f, 1.22f}},
      {"passat", {1.25f, 1.22f}},
  };
  return kAxles;
}
float FrontAxle(const CarShape& s) { return Axles().at(s.key).first; }
float RearAxle(const CarShape& s) { return Axles().at(s.key).second; }
float WheelX(const CarShape& s) { return s.width * 0.5f - 0.08f; }

float Smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A surface lofted through cross-sections: rows along z, each the same number of points round the right half
// (the left half is its mirror). Normals are smoothed over the grid; every quad takes a material of its own.
class Loft {
 public:
  std::vector<std::vector<Vec3>> rows;
  std::vector<std::vector<std::pair<Rgb, float>>> mats;  // per quad: rows-1 by points-1
  std::vector<Vec3> inside;                              // a point inside the solid for each row
  bool mirror = true;
  bool centred = true;  // the first and last points of each row lie on the car's middle plane

  void Emit(Builder& b) const {
    const size_t n = rows.size(), m = rows[0].size();
    std::vector<std::vector<Vec3>> normals(n, std::vector<Vec3>(m));
    auto faceNormal = [&](size_t i, size_t j) {
      Vec3 f = Cross(rows[i + 1][j + 1] - rows[i][j], rows[i][j + 1] - rows[i + 1][j]);
      Vec3 mid = (rows[i][j] + rows[i + 1][j + 1]) * 0.5f;
      Vec3 in = (inside[i] + inside[i + 1]) * 0.5f;
      return Dot(f, mid - in) < 0 ? -f : f;
    };
    for (size_t i = 0; i + 1 < n; ++i)
      for (size_t j = 0; j + 1 < m; ++j) {
        Vec3 f = faceNormal(i, j);
        for (auto [a, c] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) normals[a][c] += f;
      }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < m; ++j) {
        Vec3& v = normals[i][j];
        if (centred && (j == 0 || j + 1 == m)) v.x = 0;
        v = v.Length() > 1e-8f ? v.Normalized() : Vec3{0, 1, 0};
      }
    for (int side = 0; side < (mirror ? 2 : 1); ++side) {
      float sx = side == 0 ? 1.0f : -1.0f;
      auto at = [&](size_t i, size_t j) { return Vec3{rows[i][j].x * sx, rows[i][j].y, rows[i][j].z}; };
      auto nat = [&](size_t i, size_t j) { return Vec3{normals[i][j].x * sx, normals[i][j].y, normals[i][j].z}; };
      for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = 0; j + 1 < m; ++j) {
          auto [col, mat] = mats[i][j];
          Vec3 f = faceNormal(i, j);
          f.x *= sx;
          Tri(b, at(i, j), at(i + 1, j), at(i + 1, j + 1), nat(i, j), nat(i + 1, j), nat(i + 1, j + 1), f, col, mat);
          Tri(b, at(i, j), at(i + 1, j + 1), at(i, j + 1), nat(i, j), nat(i + 1, j + 1), nat(i, j + 1), f, col, mat);
        }
    }
  }

  // A flat cap closing the row `i` (the nose or the tail), facing along `dir`.
  void Cap(Builder& b, size_t i, float dir, Rgb col, float mat) const {
    const std::vector<Vec3>& r = rows[i];
    Vec3 c{0, (r.front().y + r.back().y) * 0.5f, r.front().z};
    Vec3 n{0, 0, dir};
    for (float sx : {1.0f, -1.0f})
      for (size_t j = 0; j + 1 < r.size(); ++j) {
        Vec3 p{r[j].x * sx, r[j].y, r[j].z}, q{r[j + 1].x * sx, r[j + 1].y, r[j + 1].z};
        Tri(b, c, p, q, n, n, n, n, col, mat);
      }
  }

  static void Tri(Builder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 n0, Vec3 n1, Vec3 n2, Vec3 outward, Rgb col, float mat) {
    Vec3 f = Cross(p1 - p0, p2 - p0);
    if (f.Length() < 1e-9f) return;
    if (Dot(f, outward) < 0) {
      std::swap(p1, p2);
      std::swap(n1, n2);
    }
    // Where the surface folds sharply the smoothed normal can face away from the triangle: that corner is lit flat.
    Vec3 flat = Dot(f, outward) < 0 ? -f.Normalized() : f.Normalized();
    for (auto [p, nn] : {std::pair{p0, n0}, {p1, n1}, {p2, n2}}) {
      if (Dot(nn, flat) <= 0.05f) nn = flat;
      b.data.vertices.push_back({p.x, p.y, p.z, nn.x, nn.y, nn.z, col.r, col.g, col.b, mat});
    }
  }
};

// A flat round plate facing along z (dir +1 forward, -1 back) at (x, y, z).
void Disc(Builder& b, Vec3 c, float r, float dir, Rgb col, float mat, int seg = 12) {
  Vec3 n{0, 0, dir};
  for (int i = 0; i < seg; ++i) {
    float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
    Vec3 p{c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z}, q{c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z};
    Loft::Tri(b, c, p, q, n, n, n, n, col, mat);
  }
}

// Lamps, grilles, bumpers and trim are laid on the body as bands that follow its surface. A band on the nose or
// the tail is placed by u, metres round the body's outline at that height from the middle line (so it can wrap
// round the corner onto the wing), a band on the side by z. Each is drawn on both sides of the car.
struct Band {
  enum Where { kFront, kRear, kSide } where;
  std::vector<std::array<float, 3>> at;  // stations: (u, lower edge, upper edge)
  Rgb col;
  float mat;
  float proud;  // how far it stands off the body; a thick one (a bumper, a rubbing strip) gets its edges closed
};

// The body's surface as lofted, asked where it is at a given height.
class Surface {
 public:
  explicit Surface(const Loft& body) : rows_(body.rows) {}

  // A point of the band at (u, y) on the body, false where the body does not reach there.
  bool At(Band::Where where, float u, float y, Vec3& p) {
    if (where == Band::kSide) return Side(u, y, p);
    const std::vector<std::pair<float, float>>& line = Outline(where == Band::kFront ? 1 : -1, y);
    if (line.size() < 2) return false;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      auto [x0, z0] = line[k];
      auto [x1, z1] = line[k + 1];
      float len = std::hypot(x1 - x0, z1 - z0);
      if (u <= len || k + 2 == line.size()) {
        float t = len > 1e-6f ? std::min(u / len, 1.0f) : 0.0f;
        p = {x0 + (x1 - x0) * t, y, z0 + (z1 - z0) * t};
        return u <= len + 1e-4f;
      }
      u -= len;
    }
    return false;
  }

 private:
  const std::vector<std::vector<Vec3>>& rows_;
  std::map<int, std::vector<std::pair<float, float>>> lines_[2];

  // Where row i's section crosses height y, up its outer side from the bottom's edge to the roof's middle.
  bool Across(size_t i, float y, float& x) const {
    const std::vector<Vec3>& r = rows_[i];
    for (size_t j = 1; j + 1 < r.size(); ++j) {
      float y0 = r[j].y, y1 = r[j + 1].y;
      if (y >= std::min(y0, y1) && y <= std::max(y0, y1) && std::fabs(y1 - y0) > 1e-6f) {
        x = r[j].x + (r[j + 1].x - r[j].x) * (y - y0) / (y1 - y0);
        return true;
      }
    }
    return false;
  }

  bool Side(float z, float y, Vec3& p) const {
    const float hl = rows_.front()[0].z, len = hl - rows_.back()[0].z;
    float f = (hl - z) / len * static_cast<float>(rows_.size() - 1);
    if (f < 0 || f > static_cast<float>(rows_.size() - 1)) return false;
    size_t i = std::min(static_cast<size_t>(f), rows_.size() - 2);
    float t = f - static_cast<float>(i), x0, x1;
    if (!Across(i, y, x0) || !Across(i + 1, y, x1)) return false;
    p = {x0 + (x1 - x0) * t, y, z};
    return true;
  }

  // The outline at height y round the nose (dir 1) or the tail (-1), from the middle line out and along the side
  // as far as the wheel arch, as (x, z); kept per centimetre of height.
  const std::vector<std::pair<float, float>>& Outline(int dir, float y) {
    const int key = static_cast<int>(std::lround(y * 100));
    auto& cache = lines_[dir > 0 ? 0 : 1];
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    y = static_cast<float>(key) / 100;
    std::vector<std::pair<float, float>> out;
    const size_t n = rows_.size();
    for (size_t k = 0; k < n / 2; ++k) {
      const size_t i = dir > 0 ? k : n - 1 - k;
      float x;
      if (!Across(i, y, x)) {
        if (out.empty()) continue;
        break;
      }
      const float z = rows_[i][0].z;
      if (out.empty()) {
        // Where the surface first reaches this height on the middle line, then out to this row's side.
        float zc = z;
        if (k > 0) {
          const size_t prev = dir > 0 ? i - 1 : i + 1;
          float t0 = rows_[prev].back().y, t1 = rows_[i].back().y;
          if (t1 > t0) zc = rows_[prev][0].z + (z - rows_[prev][0].z) * std::clamp((y - t0) / (t1 - t0), 0.0f, 1.0f);
        }
        out.push_back({0, zc});
      }
      out.push_back({x, z});
    }
    return cache.emplace(key, std::move(out)).first->second;
  }
};

void LayBand(Builder& b, Surface& surface, const Band& band) {
  // Stations every 8 cm along the band, rows every 8 cm up it: the body under it is smooth enough for that.
  std::vector<std::array<float, 3>> st;
  for (size_t k = 0; k + 1 < band.at.size(); ++k) {
    const auto& a = band.at[k];
    const auto& c = band.at[k + 1];
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(c[0] - a[0]) / 0.08f)));
    for (int j = 0; j < n; ++j) {
      float t = static_cast<float>(j) / static_cast<float>(n);
      st.push_back({a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t, a[2] + (c[2] - a[2]) * t});
    }
  }
  st.push_back(band.at.back());
  float tallest = 0;
  for (const auto& s : st) tallest = std::max(tallest, s[2] - s[1]);
  const int rows = std::clamp(static_cast<int>(std::ceil(tallest / 0.08f)), 1, 8);
  const size_t nu = st.size(), nv = static_cast<size_t>(rows) + 1;
  std::vector<Vec3> p(nu * nv);
  std::vector<char> ok(nu * nv);
  for (size_t a = 0; a < nu; ++a)
    for (size_t v = 0; v < nv; ++v) {
      float y = st[a][1] + (st[a][2] - st[a][1]) * static_cast<float>(v) / static_cast<float>(rows);
      ok[a * nv + v] = surface.At(band.where, st[a][0], y, p[a * nv + v]);
    }
  auto outward = [&](Vec3 q) {
    if (band.where == Band::kSide) return Vec3{1, 0, 0};
    float dir = band.where == Band::kFront ? 1.0f : -1.0f;
    return Vec3{q.x, 0, q.z - dir * (std::fabs(q.z) - 1.0f)};
  };
  std::vector<Vec3> n(nu * nv);
  for (size_t a = 0; a < nu; ++a)
    for (size_t v = 0; v < nv; ++v) {
      size_t a0 = a > 0 && ok[(a - 1) * nv + v] ? a - 1 : a, a1 = a + 1 < nu && ok[(a + 1) * nv + v] ? a + 1 : a;
      size_t v0 = v > 0 && ok[a * nv + v - 1] ? v - 1 : v, v1 = v + 1 < nv && ok[a * nv + v + 1] ? v + 1 : v;
      Vec3 du = p[a1 * nv + v] - p[a0 * nv + v], dv = p[a * nv + v1] - p[a * nv + v0];
      if (dv.Length() < 1e-6f) dv = {0, 1, 0};
      Vec3 m = Cross(du, dv);
      Vec3 out = outward(p[a * nv + v]);
      if (m.Length() < 1e-8f) m = out;
      m = m.Normalized();
      n[a * nv + v] = Dot(m, out) < 0 ? -m : m;
    }
  for (float sx : {1.0f, -1.0f}) {
    auto top = [&](size_t a, size_t v) {
      Vec3 q = p[a * nv + v] + n[a * nv + v] * band.proud;
      return Vec3{q.x * sx, q.y, q.z};
    };
    auto base = [&](size_t a, size_t v) {
      Vec3 q = p[a * nv + v] - n[a * nv + v] * 0.004f;
      return Vec3{q.x * sx, q.y, q.z};
    };
    auto nrm = [&](size_t a, size_t v) { return Vec3{n[a * nv + v].x * sx, n[a * nv + v].y, n[a * nv + v].z}; };
    auto good = [&](size_t a, size_t v) { return ok[a * nv + v] != 0; };
    for (size_t a = 0; a + 1 < nu; ++a)
      for (size_t v = 0; v + 1 < nv; ++v) {
        if (!good(a, v) || !good(a + 1, v) || !good(a, v + 1) || !good(a + 1, v + 1)) continue;
        Vec3 f = nrm(a, v) + nrm(a + 1, v + 1);
        Loft::Tri(b, top(a, v), top(a + 1, v), top(a + 1, v + 1), nrm(a, v), nrm(a + 1, v), nrm(a + 1, v + 1), f,
                  band.col, band.mat);
        Loft::Tri(b, top(a, v), top(a + 1, v + 1), top(a, v + 1), nrm(a, v), nrm(a + 1, v + 1), nrm(a, v + 1), f,
                  band.col, band.mat);
      }
    if (band.proud < 0.012f) continue;
    // The edges of a thick band: its top all along and its two ends (its underside is never seen).
    auto wall = [&](size_t a0, size_t v0, size_t a1, size_t v1, Vec3 away) {
      if (!good(a0, v0) || !good(a1, v1)) return;
      Vec3 t0 = top(a0, v0), t1 = top(a1, v1), b0 = base(a0, v0), b1 = base(a1, v1);
      Vec3 side = Cross(t1 - t0, b0 - t0);
      if (side.Length() < 1e-9f) return;
      side = side.Normalized();
      if (Dot(side, away) < 0) side = -side;
      Loft::Tri(b, t0, t1, b1, side, side, side, side, band.col, band.mat);
      Loft::Tri(b, t0, b1, b0, side, side, side, side, band.col, band.mat);
    };
    for (size_t a = 0; a + 1 < nu; ++a) wall(a, nv - 1, a + 1, nv - 1, top(a, nv - 1) - top(a, nv - 2));
    for (size_t v = 0; v + 1 < nv; ++v) {
      wall(0, v, 0, v + 1, top(0, v) - top(1, v));
      wall(nu - 1, v, nu - 1, v + 1, top(nu - 1, v) - top(nu - 2, v));
    }
  }
}

using Stations = std::vector<std::array<float, 3>>;
Stations Span(float u0, float u1, float y0, float y1) { return {{u0, y0, y1}, {u1, y0, y1}}; }

constexpr Rgb kHousing{0.22f, 0.23f, 0.25f};
constexpr Rgb kReverse{0.9f, 0.9f, 0.86f};

// What makes each model itself beyond its outline: lamps, grille, bumpers, rubbing strips, and where its side
// glass gives way to a blind rear pillar.
struct CarDetail {
  std::vector<Band> bands;
  float glassEnd = -2;    // z (as a fraction of the half length) behind which the side is painted, not glazed
  bool lampsOwn = false;  // the bands carry the lamps, grille and bumpers
  float chin = -1;        // how far the body's underside tucks up at the nose (m); below 0 the usual amount
  std::vector<std::array<float, 3>> roundLamps;  // round headlamps on the nose: (x, y, radius), mirrored
  int doors = 0;                                 // 2 or 4: their shut lines are drawn on the sides
};

CarDetail DetailOf(const CarShape& s, float axleF, float axleR) {
  CarDetail d;
  const std::string key = s.key;
  auto front = [&](Stations at, Rgb col, float mat, float proud = 0.006f) {
    d.bands.push_back({Band::kFront, std::move(at), col, mat, proud});
  };
  auto rear = [&](Stations at, Rgb col, float mat, float proud = 0.006f) {
    d.bands.push_back({Band::kRear, std::move(at), col, mat, proud});
  };
  auto side = [&](Stations at, Rgb col, float mat, float proud = 0.006f) {
    d.bands.push_back({Band::kSide, std::move(at), col, mat, proud});
  };
  // A strip along the doors, between the wheel arches.
  auto strip = [&](float y0, float y1, Rgb col, float mat, float proud) {
    side(Span(axleF - 0.42f, -axleR + 0.42f, y0, y1), col, mat, proud);
  };
  // A lamp under its clear cover: a dark housing with the lamp a little inside its edge.
  auto headlamp = [&](Stations at) {
    Stations rim = at;
    for (auto& p : rim) p[1] -= 0.012f, p[2] += 0.012f;
    rim.front()[0] -= 0.012f;
    rim.back()[0] += 0.012f;
    front(rim, kHousing, kMatMetal, 0.004f);
    front(std::move(at), kHeadlight, kMatLamp, 0.008f);
  };
  auto taillamp = [&](Stations at) {
    Stations rim = at;
    for (auto& p : rim) p[1] -= 0.01f, p[2] += 0.01f;
    rim.front()[0] -= 0.01f;
    rim.back()[0] += 0.01f;
    rear(rim, kHousing, 0, 0.004f);
    rear(std::move(at), kTaillight, kMatLamp, 0.008f);
  };
  auto blackBumpers = [&](float y0, float y1, float wrap) {
    front(Span(0, wrap, y0, y1), kTrim, 0, 0.045f);
    rear(Span(0, wrap, y0, y1), kTrim, 0, 0.045f);
  };
  auto paintedBumpers = [&](float y0, float y1, float wrap) {
    // Painted above a black lip.
    front(Span(0, wrap, y0 + 0.04f, y1), kPaint, 1, 0.028f);
    rear(Span(0, wrap, y0 + 0.05f, y1), kPaint, 1, 0.028f);
    front(Span(0, wrap, y0, y0 + 0.04f), kTrim, 0, 0.028f);
    rear(Span(0, wrap, y0, y0 + 0.05f), kTrim, 0, 0.028f);
  };

  if (key == "gol") {
    // The square first hatch: big oblong lamps either side of a black grille, black wrap-round bumpers and a
    // rubbing strip along the doors.
    d.lampsOwn = true;
    blackBumpers(0.40f, 0.52f, 0.95f);
    headlamp(Span(0.37f, 0.67f, 0.575f, 0.685f));
    front(Span(0, 0.345f, 0.565f, 0.695f), kGrille, 0, 0.005f);
    for (float y : {0.60f, 0.64f}) front(Span(0, 0.34f, y, y + 0.012f), kTrim, 0, 0.009f);
    front(Span(0.70f, 0.80f, 0.58f, 0.68f), kIndicator, kMatLamp, 0.008f);
    taillamp(Span(0.40f, 0.70f, 0.60f, 0.75f));
    rear(Span(0, 0.39f, 0.61f, 0.74f), kTrim, 0, 0.005f);
    strip(0.53f, 0.58f, kTrim, 0, 0.016f);
  } else if (key == "uno" || key == "unoescada") {
    // The tall box: slim lamps wide apart over a body-coloured panel, heavy black bumpers and lower door guards,
    // tail lamps standing up the rear corners.
    d.lampsOwn = true;
    blackBumpers(0.39f, 0.55f, 0.92f);
    headlamp(Span(0.31f, 0.66f, 0.605f, 0.675f));
    front(Span(0, 0.285f, 0.605f, 0.675f), kGrille, 0, 0.005f);
    for (float u : {0.05f, 0.12f, 0.19f})
      front({{u, 0.61f, 0.67f}, {u + 0.02f, 0.61f, 0.67f}}, kChrome, kMatMetal, 0.009f);
    front(Span(0.68f, 0.76f, 0.605f, 0.675f), kIndicator, kMatLamp, 0.008f);
    taillamp(Span(0.50f, 0.72f, 0.58f, 0.90f));
    rear(Span(0.50f, 0.72f, 0.70f, 0.74f), kReverse, kMatLamp, 0.011f);
    strip(0.40f, 0.53f, kTrim, 0, 0.02f);
  } else if (key == "escort") {
    // Wide oblong lamps and a slatted grille, indicators round the corners, wide ribbed tail lamps on the
    // bustle, black bumpers and strip.
    d.lampsOwn = true;
    blackBumpers(0.39f, 0.52f, 0.95f);
    headlamp(Span(0.31f, 0.68f, 0.58f, 0.675f));
    front(Span(0, 0.30f, 0.585f, 0.67f), kGrille, 0, 0.005f);
    for (float y : {0.60f, 0.625f, 0.65f}) front(Span(0, 0.29f, y, y + 0.008f), kHousing, 0, 0.009f);
    front(Span(0.70f, 0.84f, 0.58f, 0.675f), kIndicator, kMatLamp, 0.008f);
    taillamp(Span(0.26f, 0.76f, 0.62f, 0.80f));
    for (float y : {0.665f, 0.71f, 0.755f}) rear(Span(0.26f, 0.76f, y, y + 0.008f), kHousing, 0, 0.011f);
    strip(0.53f, 0.575f, kTrim, 0, 0.016f);
  } else if (key == "santana") {
    // The square saloon: wide oblong lamps with indicators wrapping round, a full-width slatted grille, wide
    // ribbed tail lamps and black bumpers.
    d.lampsOwn = true;
    blackBumpers(0.40f, 0.53f, 0.95f);
    headlamp(Span(0.35f, 0.70f, 0.585f, 0.71f));
    front(Span(0.72f, 0.86f, 0.585f, 0.71f), kIndicator, kMatLamp, 0.008f);
    front(Span(0, 0.34f, 0.58f, 0.715f), kGrille, 0, 0.005f);
    for (float y : {0.605f, 0.635f, 0.665f, 0.695f}) front(Span(0, 0.335f, y, y + 0.008f), kChrome, kMatMetal, 0.009f);
    taillamp(Span(0.22f, 0.82f, 0.65f, 0.82f));
    for (float y : {0.70f, 0.75f}) rear(Span(0.22f, 0.82f, y, y + 0.01f), kHousing, 0, 0.011f);
    strip(0.54f, 0.58f, kTrim, 0, 0.016f);
  } else if (key == "golf") {
    // Twin round lamps under one clear cover, a slim grille between them, painted bumpers, oblong tail lamps
    // and the broad blind rear pillar.
    d.lampsOwn = true;
    d.glassEnd = -0.42f;
    paintedBumpers(0.37f, 0.56f, 1.0f);
    front(Span(0, 0.40f, 0.41f, 0.50f), kGrille, 0, 0.034f);
    front(Span(0.30f, 0.78f, 0.58f, 0.715f), kHousing, kMatMetal, 0.004f);
    front(Span(0.35f, 0.49f, 0.59f, 0.705f), kHeadlight, kMatLamp, 0.008f);
    front(Span(0.56f, 0.72f, 0.59f, 0.705f), kHeadlight, kMatLamp, 0.008f);
    front(Span(0, 0.29f, 0.59f, 0.70f), kGrille, 0, 0.005f);
    front(Span(0, 0.29f, 0.635f, 0.65f), kChrome, kMatMetal, 0.009f);
    taillamp({{0.38f, 0.78f, 0.92f}, {0.74f, 0.76f, 0.93f}, {0.92f, 0.76f, 0.90f}});
    strip(0.60f, 0.63f, kPaint, 1, 0.016f);
  } else if (key == "punto") {
    // Big lamps swept back up the wings, a small slot of a grille over a wide mouth in the bumper, and tail
    // lamps standing tall up the rear pillars.
    d.lampsOwn = true;
    paintedBumpers(0.37f, 0.57f, 1.05f);
    front({{0, 0.40f, 0.53f}, {0.36f, 0.40f, 0.53f}, {0.50f, 0.44f, 0.50f}}, kGrille, 0, 0.034f);
    headlamp({{0.20f, 0.61f, 0.68f}, {0.50f, 0.60f, 0.72f}, {0.80f, 0.64f, 0.78f}, {1.05f, 0.72f, 0.79f}});
    front(Span(0, 0.16f, 0.62f, 0.68f), kGrille, 0, 0.005f);
    taillamp(Span(0.50f, 0.68f, 0.74f, 1.30f));
  } else if (key == "fiesta") {
    // Big upright lamps either side of a small grille, a wide mouth below, and the tall tail lamps up the
    // rear pillars.
    d.lampsOwn = true;
    paintedBumpers(0.37f, 0.55f, 1.0f);
    front(Span(0, 0.42f, 0.41f, 0.51f), kGrille, 0, 0.034f);
    headlamp({{0.22f, 0.58f, 0.66f}, {0.50f, 0.56f, 0.71f}, {0.80f, 0.60f, 0.76f}});
    front({{0, 0.575f, 0.675f}, {0.20f, 0.585f, 0.665f}}, kGrille, 0, 0.005f);
    front(Span(0, 0.20f, 0.66f, 0.675f), kChrome, kMatMetal, 0.009f);
    taillamp(Span(0.50f, 0.70f, 0.66f, 1.16f));
  } else if (key == "celta") {
    // Round-cornered lamps rising into the bonnet's edge, a grille bar with its badge, and tail lamps up the
    // rear pillars of the short tail.
    d.lampsOwn = true;
    paintedBumpers(0.37f, 0.54f, 0.95f);
    front(Span(0, 0.46f, 0.41f, 0.49f), kGrille, 0, 0.034f);
    headlamp({{0.27f, 0.59f, 0.68f}, {0.58f, 0.58f, 0.71f}, {0.86f, 0.63f, 0.76f}});
    front(Span(0, 0.26f, 0.60f, 0.68f), kGrille, 0, 0.005f);
    front(Span(0, 0.25f, 0.63f, 0.65f), kChrome, kMatMetal, 0.009f);
    taillamp(Span(0.50f, 0.70f, 0.62f, 1.08f));
    strip(0.52f, 0.56f, kTrim, 0, 0.016f);
  } else if (key == "golg5" || key == "voyage" || key == "saveiro") {
    // Wide lamps drawn back into the wings with a slim barred grille between, a big trapezoid in the bumper;
    // the hatch's tail lamps lie wide across its corners, the saloon's wrap round its boot.
    d.lampsOwn = true;
    paintedBumpers(0.37f, 0.56f, 1.0f);
    front({{0, 0.40f, 0.53f}, {0.40f, 0.40f, 0.53f}, {0.50f, 0.45f, 0.52f}}, kGrille, 0, 0.034f);
    headlamp({{0.27f, 0.61f, 0.70f}, {0.62f, 0.60f, 0.73f}, {0.88f, 0.64f, 0.76f}});
    front(Span(0, 0.26f, 0.615f, 0.695f), kGrille, 0, 0.005f);
    front(Span(0, 0.25f, 0.645f, 0.665f), kChrome, kMatMetal, 0.009f);
    if (key == "golg5")
      taillamp({{0.36f, 0.80f, 0.92f}, {0.70f, 0.78f, 0.94f}, {0.88f, 0.76f, 0.90f}});
    else if (key == "saveiro")
      taillamp(Span(0.64f, 0.84f, 0.62f, 0.92f));  // the pickup's lamps stand at the bed's corners
    else
      taillamp({{0.30f, 0.80f, 0.93f}, {0.72f, 0.78f, 0.95f}, {0.92f, 0.78f, 0.90f}});
    strip(0.57f, 0.585f, kPaint, 1, 0.012f);  // the crease along the doors
  } else if (key == "brasilia") {
    // Air-cooled, engine behind: no grille, two round lamps a side in a flat nose, chrome bumpers, ribbed
    // tail lamps.
    d.lampsOwn = true;
    front(Span(0, 0.88f, 0.42f, 0.52f), kChrome, kMatMetal, 0.04f);
    rear(Span(0, 0.88f, 0.42f, 0.52f), kChrome, kMatMetal, 0.04f);
    d.roundLamps = {{0.58f, 0.63f, 0.075f}, {0.39f, 0.63f, 0.065f}};
    front(Span(0, 0.30f, 0.615f, 0.635f), kChrome, kMatMetal, 0.006f);
    taillamp(Span(0.40f, 0.72f, 0.62f, 0.75f));
    for (float y : {0.66f, 0.705f}) rear(Span(0.40f, 0.72f, y, y + 0.008f), kHousing, 0, 0.011f);
    for (float y : {0.80f, 0.83f, 0.86f}) rear(Span(0, 0.22f, y, y + 0.012f), kGrille, 0, 0.006f);
    side(Span(axleF - 0.42f, -axleR + 0.42f, 0.58f, 0.595f), kChrome, kMatMetal, 0.008f);
  } else if (key == "chevette") {
    // The leaning shark's nose: oblong lamps in a black grille that tucks back underneath, chrome bumpers, a
    // long boot with wide tail lamps.
    d.lampsOwn = true;
    d.chin = 0.16f;
    front(Span(0, 0.86f, 0.50f, 0.58f), kChrome, kMatMetal, 0.045f);
    rear(Span(0, 0.86f, 0.42f, 0.52f), kChrome, kMatMetal, 0.04f);
    front(Span(0, 0.66f, 0.59f, 0.665f), kGrille, 0, 0.005f);
    headlamp(Span(0.40f, 0.64f, 0.595f, 0.66f));
    for (float y : {0.61f, 0.635f}) front(Span(0, 0.37f, y, y + 0.008f), kHousing, 0, 0.009f);
    front(Span(0.70f, 0.82f, 0.60f, 0.655f), kIndicator, kMatLamp, 0.008f);
    taillamp(Span(0.36f, 0.74f, 0.63f, 0.76f));
    side(Span(axleF - 0.42f, -axleR + 0.42f, 0.60f, 0.615f), kChrome, kMatMetal, 0.008f);
  } else if (key == "passat") {
    // The fastback keeps its round lamps; a bright strip runs down its sides.
    side(Span(axleF - 0.42f, -axleR + 0.42f, 0.58f, 0.595f), kChrome, kMatMetal, 0.008f);
  } else if (key == "civic") {
    // Long lamps swept far back along the wings over a thick bright bar, tail lamps wrapping round the corners
    // of the short boot with a bright bar between them.
    d.lampsOwn = true;
    paintedBumpers(0.36f, 0.54f, 1.1f);
    front({{0, 0.40f, 0.50f}, {0.42f, 0.40f, 0.50f}, {0.54f, 0.43f, 0.48f}}, kGrille, 0, 0.034f);
    headlamp({{0.27f, 0.62f, 0.68f}, {0.62f, 0.60f, 0.71f}, {0.92f, 0.64f, 0.74f}, {1.12f, 0.70f, 0.75f}});
    front(Span(0, 0.26f, 0.60f, 0.68f), kGrille, 0, 0.005f);
    front(Span(0, 0.26f, 0.645f, 0.675f), kChrome, kMatMetal, 0.009f);
    taillamp({{0.38f, 0.82f, 0.92f}, {0.75f, 0.78f, 0.94f}, {1.0f, 0.80f, 0.90f}});
    rear(Span(0, 0.37f, 0.85f, 0.875f), kChrome, kMatMetal, 0.009f);
  } else if (key == "opala" || key == "maverick") {
    side(Span(axleF - 0.42f, -axleR + 0.42f, 0.58f, 0.595f), kChrome, kMatMetal, 0.008f);
  } else if (key == "astra") {
    // Lamps swept back and up, a slim grille with a bright bar, tail lamps in the rear corners rising to the
    // glass.
    d.lampsOwn = true;
    paintedBumpers(0.37f, 0.54f, 1.05f);
    front(Span(0, 0.38f, 0.41f, 0.49f), kGrille, 0, 0.034f);
    headlamp({{0.22f, 0.59f, 0.68f}, {0.56f, 0.58f, 0.71f}, {0.92f, 0.64f, 0.75f}});
    front(Span(0, 0.21f, 0.60f, 0.675f), kGrille, 0, 0.005f);
    front(Span(0, 0.21f, 0.63f, 0.648f), kChrome, kMatMetal, 0.009f);
    taillamp({{0.42f, 0.68f, 0.80f}, {0.70f, 0.66f, 0.96f}, {0.86f, 0.70f, 0.93f}});
  }
  static const std::map<std::string, int> kDoors = {
      {"saveiro", 2}, {"gol", 2},   {"uno", 2},      {"celta", 2},  {"golf", 4},     {"punto", 4},    {"fiesta", 4},
      {"golg5", 4},   {"opala", 4}, {"santana", 4},  {"voyage", 4}, {"passat", 2},   {"chevette", 2}, {"escort", 2},
      {"astra", 4},   {"civic", 4}, {"brasilia", 2}, {"camaro", 2}, {"maverick", 2}, {"unoescada", 2}};
  auto doors = kDoors.find(key);
  if (doors != kDoors.end()) d.doors = doors->second;
  return d;
}

MeshData Car(const CarShape& s) {
  Builder b;
  const float hl = s.length * 0.5f, hw0 = s.width * 0.5f;
  const bool beetle = (s.flags & kBeetle) != 0, bus = (s.flags & kBus) != 0, bed = (s.flags & kBed) != 0;
  const float zScreen = s.screen * hl, zRoofF = s.roofFront * hl, zRoofR = s.roofRear * hl, zDeck = s.deckAt * hl;
  const float axleF = FrontAxle(s), axleR = RearAxle(s);
  const CarDetail detail = DetailOf(s, axleF, axleR);

  // The side profile: straight lines between the stations, then rounded off by smoothing.
  std::vector<std::pair<float, float>> keys = {{hl, s.nose},
                                               {hl - std::max(s.noseRound * 0.5f, 0.04f), s.hood},
                                               {zScreen, s.cowl},
                                               {zRoofF, s.roof},
                                               {zRoofR, s.roof},
                                               {zDeck, s.deck},
                                               {-hl + std::max(s.tailRound * 0.5f, 0.04f), s.tail},
                                               {-hl, s.tail - 0.03f}};
  auto profile = [&](float z) {
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      auto [z0, y0] = keys[k];
      auto [z1, y1] = keys[k + 1];
      if (z <= z0 && z >= z1) return z0 - z1 < 1e-4f ? y1 : y0 + (y1 - y0) * (z0 - z) / (z0 - z1);
    }
    return z > 0 ? keys.front().second : keys.back().second;
  };
  constexpr int kRows = 60;
  std::vector<float> zs(kRows), top(kRows), belt(kRows);
  for (int i = 0; i < kRows; ++i) {
    zs[static_cast<size_t>(i)] = hl - s.length * static_cast<float>(i) / (kRows - 1);
    top[static_cast<size_t>(i)] = profile(zs[static_cast<size_t>(i)]);
  }
  // Rounder cars are smoothed more; the ends keep their heights so the caps stay where they are.
  if (beetle) {
    // The beetle's outline is two arcs: the bonnet falling to the bumper and the one dome from the windscreen's
    // top over the roof down to the tail.
    const float zCowl = zScreen, domeAt = -0.2f;
    for (size_t i = 0; i < zs.size(); ++i) {
      float z = zs[i];
      float u = (z - domeAt) / (z > domeAt ? 0.95f : hl + domeAt + 0.02f);
      float dome = 0.35f + (s.roof - 0.35f) * std::sqrt(std::max(0.0f, 1 - u * u));
      float bonnet = 0;
      if (z > zCowl) {
        float v = (z - zCowl) / (hl - zCowl);
        bonnet = s.nose + (1.0f - s.nose) * std::sqrt(std::max(0.0f, 1 - v * v));
      }
      top[i] = std::max({dome, bonnet, s.nose});
    }
  }
  int passes = beetle ? 1 : 2 + static_cast<int>(s.round * 6);
  for (int p = 0; p < passes; ++p) {
    std::vector<float> t = top;
    for (size_t i = 1; i + 1 < t.size(); ++i) top[i] = 0.25f * t[i - 1] + 0.5f * t[i] + 0.25f * t[i + 1];
  }
  // The belt runs straight from the screen's base to the rear glass's; in front and behind it is the top.
  for (size_t i = 0; i < zs.size(); ++i) {
    float z = zs[i];
    if (z <= zScreen && z >= zDeck) {
      float t = (zScreen - z) / std::max(zScreen - zDeck, 1e-3f);
      belt[i] = std::min(top[i], s.cowl + (s.deck - s.cowl) * t);
    } else {
      belt[i] = top[i];
    }
  }

  const float endIn = 0.08f + 0.14f * s.round;
  auto halfWidth = [&](float z) {
    float w = beetle ? hw0 - 0.17f : hw0;
    float into = 0, len = 1;
    if (z > hl - s.noseRound) into = z - (hl - s.noseRound), len = s.noseRound;
    if (z < -hl + s.tailRound) into = (-hl + s.tailRound) - z, len = s.tailRound;
    if (len > 0 && into > 0) {
      float u = std::min(into / len, 1.0f);
      w -= endIn * (1 - std::sqrt(std::max(0.0f, 1 - u * u)));
    }
    return w;
  };
  auto bottom = [&](float z, float beltY) {
    float y = s.sill;
    float fromEnd = hl - std::fabs(z);
    // The ends tuck up under the bumpers; a car whose bumpers are laid on its faces keeps them deep.
    const float chin = detail.chin >= 0 && z > 0 ? detail.chin : detail.lampsOwn ? 0.02f : 0.10f;
    if (fromEnd < 0.35f) y += chin * (1 - fromEnd / 0.35f) * (1 - fromEnd / 0.35f);
    if (!beetle)
      for (float a : {axleF, -axleR}) {
        float dz = z - a;
        if (std::fabs(dz) < kArchRadius)
          y = std::max(y, kWheelRadius + std::sqrt(kArchRadius * kArchRadius - dz * dz) * 0.95f);
      }
    return std::min(y, beltY - 0.1f);
  };

  // Where the side windows are split by pillars.
  std::vector<float> pillarZ;
  {
    float z0 = zScreen - 0.05f, z1 = std::max(zRoofR, zDeck) + 0.02f;
    for (int k = 1; k < s.windows; ++k) pillarZ.push_back(z0 + (z1 - z0) * static_cast<float>(k) / s.windows);
  }
  auto inPillar = [&](float za, float zb) {
    for (float p : pillarZ)
      if (std::min(za, zb) - 0.03f <= p && p <= std::max(za, zb) + 0.03f) return true;
    return false;
  };

  Loft body;
  const Rgb upper = bus ? kWhite : kPaint;
  const float upperMat = bus ? 0.0f : 1.0f;
  for (size_t i = 0; i < zs.size(); ++i) {
    float z = zs[i], hw = halfWidth(z), yt = top[i], yb = belt[i];
    float c = std::max(0.0f, yt - yb);
    float cab = Smoothstep(0.0f, 0.12f, c);
    float yBot = bottom(z, yb);
    float round = s.round;
    float hwR = hw - s.inset * cab - 0.02f;
    float crown = 0.02f + 0.05f * round + 0.02f * (1 - cab);
    std::vector<Vec3> r = {
        {0, yBot, z},
        {hw - 0.10f - 0.05f * round, yBot, z},
        {hw - 0.01f - 0.04f * round, yBot + 0.08f, z},
        {hw, yBot + (yb - yBot) * 0.55f, z},
        {hw - 0.015f - 0.03f * round, yb - 0.03f, z},
        {hw - 0.05f - 0.04f * round, yb, z},
        {hw - 0.05f - 0.04f * round + (hwR - hw + 0.05f + 0.04f * round) * cab, yb + std::max(c - 0.05f, 0.012f), z},
        {(hwR - 0.10f) * cab + (hw - 0.22f - 0.1f * round) * (1 - cab), yt + crown * 0.6f, z},
        {0.16f, yt + crown * 0.95f, z},
        {0, yt + crown, z},
    };
    body.rows.push_back(r);
    body.inside.push_back({0, (yBot + yt) * 0.5f, z});
  }
  for (size_t i = 0; i + 1 < zs.size(); ++i) {
    float za = zs[i], zb = zs[i + 1], zm = (za + zb) * 0.5f;
    float cm = std::max(0.0f, (top[i] + top[i + 1] - belt[i] - belt[i + 1]) * 0.5f);
    bool cabin = cm > 0.04f;
    bool screenZone = zm > zRoofF && zm < zScreen + 0.02f;
    bool rearZone = zm < zRoofR && zm > zDeck - 0.02f;
    bool bedZone = bed && zm < zDeck && zm > -hl + 0.06f;
    std::vector<std::pair<Rgb, float>> m(9, {kPaint, 1.0f});
    m[0] = {kUnder, 0};
    if (cabin) {
      m[5] = inPillar(za, zb) ? std::pair{kTrim, 0.0f} : std::pair{kGlass, kMatGlass};
      if (zm < detail.glassEnd * hl) m[5] = {kPaint, 1.0f};
      if (bus) m[5] = inPillar(za, zb) ? std::pair{kWhite, 0.0f} : std::pair{kGlass, kMatGlass};
      m[6] = {upper, upperMat};
      m[7] = m[8] = {upper, upperMat};
      if (screenZone || rearZone) m[7] = m[8] = {kGlass, kMatGlass};
      if (rearZone && bed) m[7] = m[8] = {kGlass, kMatGlass};
    }
    if (bedZone) m[6] = m[7] = m[8] = {kTrim, 0};
    if ((s.flags & kStripes) && !(cabin && (screenZone || rearZone)) && !bedZone) m[8] = {kWhite, 0};
    body.mats.push_back(m);
  }
  body.Emit(b);
  body.Cap(b, 0, 1, kPaint, 1);
  body.Cap(b, zs.size() - 1, -1, kPaint, 1);

  // Heights and widths at the two ends, where the lamps and bumpers go.
  const Vec3 front = body.rows.front()[0], rear = body.rows.back()[0];
  const float fw = halfWidth(hl), rw = halfWidth(-hl);
  const float fTop = top.front(), rTop = top.back();
  const Rgb bumper = (s.flags & kChromeBumpers) ? kChrome : (s.flags & kBodyBumpers) ? kPaint : kTrim;
  const float bumperMat = (s.flags & kChromeBumpers) ? kMatMetal : (s.flags & kBodyBumpers) ? 1.0f : 0.0f;
  const float fb = front.y, rb = rear.y;

  if (beetle) {
    // Round wings over each wheel, standing out of the narrow body, with running boards between them.
    const float xc = hw0 - 0.17f, fwid = 0.17f;
    for (float a : {axleF, -axleR}) {
      bool isFront = a > 0;
      float zf = a + (isFront ? 0.62f : 0.45f), zr = a - (isFront ? 0.45f : 0.62f);
      Loft wing;
      wing.centred = false;
      constexpr int kWingRows = 24, kWingPts = 9;
      for (int i = 0; i < kWingRows; ++i) {
        float z = zf + (zr - zf) * static_cast<float>(i) / (kWingRows - 1);
        float dz = z - a, len = dz > 0 ? zf - a : a - zr;
        float yLo = std::max(s.sill + 0.02f, kWheelRadius + std::sqrt(std::max(0.0f, 0.42f * 0.42f - dz * dz)));
        float yHi = std::max(yLo + 0.015f, kWheelRadius + (isFront ? 0.55f : 0.52f) *
                                                              std::sqrt(std::max(0.0f, 1 - (dz / len) * (dz / len))));
        float w = fwid * (0.55f + 0.45f * std::sqrt(std::max(0.0f, 1 - (dz / len) * (dz / len))));
        std::vector<Vec3> r;
        for (int k = 0; k < kWingPts; ++k) {
          float ang = kPi * static_cast<float>(k) / (kWingPts - 1);
          r.push_back({xc - w * std::cos(ang), yLo + (yHi - yLo) * std::pow(std::sin(ang), 0.6f), z});
        }
        wing.rows.push_back(r);
        wing.inside.push_back({xc, yLo, z});
      }
      wing.mats.assign(kWingRows - 1, std::vector<std::pair<Rgb, float>>(kWingPts - 1, {kPaint, 1.0f}));
      wing.Emit(b);
      // Lamps: the headlamps sit up on the front wings, the small tail lamps on the rear ones.
      for (float sx : {1.0f, -1.0f}) {
        if (isFront) {
          Disc(b, {sx * xc, 0.76f, a + 0.43f}, 0.105f, 1, kChrome, kMatMetal);
          Disc(b, {sx * xc, 0.76f, a + 0.435f}, 0.09f, 1, kHeadlight, kMatLamp);
        } else {
          Disc(b, {sx * xc, 0.70f, a - 0.41f}, 0.06f, -1, kTaillight, kMatLamp, 10);
        }
      }
    }
    for (float sx : {1.0f, -1.0f}) {
      float x0 = sx * (hw0 - 0.30f), x1 = sx * (hw0 - 0.03f);
      b.Box({std::min(x0, x1), s.sill - 0.04f, -axleR + 0.40f}, {std::max(x0, x1), s.sill + 0.0f, axleF - 0.40f}, kTrim,
            0);
    }
    // The bonnet's ridge and the chrome handle, and the louvres of the engine lid.
    b.Box({-0.04f, fTop - 0.01f, hl - 0.35f}, {0.04f, fTop + 0.03f, hl - 0.02f}, kChrome, kMatMetal);
    for (int k = 0; k < 4; ++k) {
      float z = -hl + 0.45f + 0.06f * static_cast<float>(k);
      float y = top[static_cast<size_t>((hl - z) / s.length * (kRows - 1))] + 0.05f;
      b.Box({-0.16f, y - 0.02f, z - 0.015f}, {0.16f, y + 0.005f, z + 0.015f}, kGrille, 0);
    }
  } else if (!detail.lampsOwn) {
    // The lamps, the grille and the number plates on the two faces.
    const float lampY = std::clamp(fTop - 0.12f, fb + 0.22f, fTop - 0.06f);
    if (!bus) {
      float gw = fw - (s.flags & kRoundLamps ? 0.42f : 0.40f);
      b.Box({-gw, lampY - 0.07f, hl - 0.01f}, {gw, lampY + 0.05f, hl + 0.012f}, kGrille, 0);
    }
    for (float sx : {1.0f, -1.0f}) {
      if (bus) {
        Disc(b, {sx * (fw - 0.28f), 0.78f, hl + 0.012f}, 0.10f, 1, kChrome, kMatMetal);
        Disc(b, {sx * (fw - 0.28f), 0.78f, hl + 0.016f}, 0.085f, 1, kHeadlight, kMatLamp);
        Disc(b, {sx * (fw - 0.28f), 0.62f, hl + 0.012f}, 0.03f, 1, kIndicator, kMatLamp, 8);
      } else if (s.flags & kRoundLamps) {
        int n = s.flags & kTwinLamps ? 2 : 1;
        for (int k = 0; k < n; ++k) {
          float x = sx * (fw - 0.17f - 0.19f * static_cast<float>(k));
          Disc(b, {x, lampY, hl + 0.012f}, 0.085f, 1, kChrome, kMatMetal);
          Disc(b, {x, lampY, hl + 0.016f}, 0.07f, 1, kHeadlight, kMatLamp);
        }
      } else {
        float x0 = sx * (fw - 0.08f), x1 = sx * (fw - 0.38f);
        b.Box({std::min(x0, x1), lampY - 0.06f, hl - 0.01f}, {std::max(x0, x1), lampY + 0.06f, hl + 0.02f}, kHeadlight,
              kMatLamp);
      }
      // Tail lamps.
      float ty = std::clamp(rTop - 0.14f, rb + 0.2f, rTop - 0.08f);
      if (bus) {
        Disc(b, {sx * (rw - 0.12f), ty, -hl - 0.012f}, 0.05f, -1, kTaillight, kMatLamp, 10);
      } else {
        float th = s.flags & kBigTail ? 0.12f : 0.07f;
        float x0 = sx * (rw - 0.06f), x1 = sx * (rw - 0.36f);
        b.Box({std::min(x0, x1), ty - th, -hl - 0.02f}, {std::max(x0, x1), ty + 0.06f, -hl + 0.01f}, kTaillight,
              kMatLamp);
      }
    }
    if (bus) {
      // The V of the two-tone front, the big badge in it and the split windscreen.
      float yTopF = fTop - 0.01f, zf = hl + 0.006f;
      Vec3 n{0, 0, 1};
      Vec3 a{-fw + 0.02f, yTopF, zf}, c{fw - 0.02f, yTopF, zf}, d{fw - 0.02f, yTopF - 0.12f, zf},
          e{-fw + 0.02f, yTopF - 0.12f, zf}, v{0, 0.66f, zf};
      Loft::Tri(b, a, c, d, n, n, n, n, kWhite, 0);
      Loft::Tri(b, a, d, e, n, n, n, n, kWhite, 0);
      Loft::Tri(b, e, d, v, n, n, n, n, kWhite, 0);
      Disc(b, {0, 0.86f, hl + 0.012f}, 0.12f, 1, kChrome, kMatMetal, 16);
      Disc(b, {0, 0.86f, hl + 0.016f}, 0.08f, 1, kPaint, 1, 16);
      b.Box({-0.03f, s.cowl, zRoofF - 0.02f}, {0.03f, s.roof + 0.03f, zScreen + 0.06f}, kWhite, 0);
    }
    // Bumpers front and back.
    b.Box({-fw - 0.03f, fb - 0.02f, hl - 0.08f}, {fw + 0.03f, fb + 0.13f, hl + 0.06f}, bumper, bumperMat);
    b.Box({-rw - 0.03f, rb - 0.02f, -hl - 0.06f}, {rw + 0.03f, rb + 0.13f, -hl + 0.08f}, bumper, bumperMat);
    b.Box({-0.2f, rb + 0.16f, -hl - 0.015f}, {0.2f, rb + 0.28f, -hl + 0.01f}, kWhite, 0);
  }
  // The doors' shut lines: the front door's leading edge under the windscreen, the pillar behind it, and on a
  // four-door car the rear door's trailing edge.
  std::vector<Band> shutLines;
  if (detail.doors > 0 && !pillarZ.empty()) {
    std::vector<float> edges = {zScreen - 0.03f, pillarZ[0]};
    if (detail.doors == 4) edges.push_back(pillarZ.size() > 1 ? pillarZ[1] : std::max(detail.glassEnd * hl, zDeck));
    for (float z : edges) {
      size_t i = std::min(static_cast<size_t>(std::max(0.0f, (hl - z) / s.length * (kRows - 1))), zs.size() - 1);
      float hi = belt[i] - 0.02f, lo = s.sill + 0.05f;
      if (hi > lo) shutLines.push_back({Band::kSide, {{z + 0.004f, lo, hi}, {z - 0.004f, lo, hi}}, kGrille, 0, 0.003f});
    }
  }
  if (!detail.bands.empty() || !shutLines.empty()) {
    Surface surface(body);
    for (const Band& line : shutLines) LayBand(b, surface, line);
    // The bands go first in the mesh, the most proud first, so that the body and the bands under them are
    // hidden by the depth test before they are shaded rather than shaded and then drawn over.
    std::vector<const Band*> order;
    for (const Band& band : detail.bands) order.push_back(&band);
    std::stable_sort(order.begin(), order.end(), [](const Band* a, const Band* c) { return a->proud > c->proud; });
    Builder laid;
    for (const Band* band : order) LayBand(laid, surface, *band);
    b.data.vertices.insert(b.data.vertices.begin(), laid.data.vertices.begin(), laid.data.vertices.end());
    for (const auto& [x, y, r] : detail.roundLamps)
      for (float sx : {1.0f, -1.0f}) {
        Disc(b, {sx * x, y, hl + 0.006f}, r + 0.012f, 1, kChrome, kMatMetal);
        Disc(b, {sx * x, y, hl + 0.01f}, r, 1, kHeadlight, kMatLamp);
      }
    if (detail.lampsOwn) {
      // The number plates, on the front bumper and in the tail.
      b.Box({-0.2f, fb + 0.02f, hl + 0.035f}, {0.2f, fb + 0.1f, hl + 0.05f}, kWhite, 0);
      b.Box({-0.2f, rb + 0.18f, -hl - 0.015f}, {0.2f, rb + 0.29f, -hl + 0.01f}, kWhite, 0);
    }
  }
  // Door mirrors at the windscreen's foot.
  for (float sx : {1.0f, -1.0f}) {
    float hw = halfWidth(zScreen - 0.12f);
    float x0 = sx * (hw - 0.10f), x1 = sx * (hw + 0.05f);
    float y = s.cowl + 0.01f;
    b.Box({std::min(x0, x1), y, zScreen - 0.16f}, {std::max(x0, x1), y + 0.09f, zScreen - 0.08f}, kPaint, 1);
  }
  if (s.flags & kScoop) {
    float zc = (zScreen + hl) * 0.5f;
    float y = profile(zc);
    b.Section(zc - 0.5f, y - 0.05f, y + 0.05f, 0.30f, 0.24f, zc + 0.45f, y - 0.05f, y + 0.01f, 0.30f, 0.26f, kPaint, 1);
  }
  if (s.flags & kSpoiler) {
    float y = top.back() + 0.02f;
    b.Section(-hl + 0.02f, y, y + 0.05f, rw - 0.05f, rw - 0.06f, -hl + 0.22f, y - 0.01f, y + 0.01f, rw - 0.05f,
              rw - 0.06f, kPaint, 1);
  }
  if (bed) {
    // The tailgate's top edge and the rear of the cab, so the open bed reads.
    b.Box({-rw + 0.04f, s.deck - 0.02f, -hl + 0.02f}, {rw - 0.04f, s.deck + 0.03f, -hl + 0.07f}, kPaint, 1);
  }
  if (s.flags & kLadder) {
    float y = s.roof + 0.10f;
    float z0 = zRoofR + 0.15f, z1 = zRoofF - 0.05f;
    for (float sx : {-0.42f, 0.42f})
      b.Box({sx - 0.025f, y, z0 - 0.1f}, {sx + 0.025f, y + 0.04f, z1 + 0.1f}, kChrome, kMatMetal);
    for (float z = z0; z <= z1 + 0.01f; z += (z1 - z0) / 6)
      b.Box({-0.42f, y, z - 0.02f}, {0.42f, y + 0.03f, z + 0.02f}, kChrome, kMatMetal);
    for (float sx : {-0.5f, 0.5f})
      for (float z : {z0, z1}) b.Box({sx - 0.03f, s.roof - 0.02f, z - 0.03f}, {sx + 0.03f, y, z + 0.03f}, kTrim, 0);
    for (float z : {z0, z1}) b.Box({-0.55f, y - 0.03f, z - 0.03f}, {0.55f, y, z + 0.03f}, kTrim, 0);
  }
  return b.data;
}

// Street furniture and buildings, in metres (the buildings in unit space, scaled to their block).
constexpr Rgb kKerbRed{0.72f, 0.12f, 0.1f};
constexpr Rgb kKerbWhite{0.88f, 0.88f, 0.85f};
constexpr Rgb kLine{0.9f, 0.9f, 0.86f};
constexpr Rgb kPole{0.32f, 0.34f, 0.36f};
constexpr Rgb kLeaves{0.2f, 0.42f, 0.16f};
constexpr Rgb kBark{0.32f, 0.22f, 0.14f};
constexpr Rgb kWindow{0.16f, 0.22f, 0.3f};
constexpr Rgb kFrame{0.85f, 0.84f, 0.8f};

// The lengths a street piece may take: a model far longer than the city would only cost memory.
float Length(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1000.0f) : 0.0f; }

std::vector<float> Numbers(const std::string& name) {
  std::vector<float> out;
  size_t at = name.find(':');
  while (at != std::string::npos) {
    out.push_back(static_cast<float>(std::atof(name.c_str() + at + 1)));
    at = name.find(':', at + 1);
  }
  return out;
}

// Kerb stones along x, red and white every 2 m, standing on the road's edge.
MeshData Kerb(float length) {
  Builder b;
  int n = std::max(1, static_cast<int>(length / 2));
  float step = length / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    float x0 = -length / 2 + step * static_cast<float>(i);
    // Only the faces that can be seen: the top and the two long sides (the stones' ends touch).
    Rgb col = i % 2 == 0 ? kKerbRed : kKerbWhite;
    float x1 = x0 + step;
    Vec3 in{(x0 + x1) / 2, 0.05f, 0};
    b.Quad({x0, 0.1f, -0.18f}, {x1, 0.1f, -0.18f}, {x1, 0.1f, 0.18f}, {x0, 0.1f, 0.18f}, col, 0, in);
    b.Quad({x0, 0, -0.18f}, {x1, 0, -0.18f}, {x1, 0.1f, -0.18f}, {x0, 0.1f, -0.18f}, col, 0, in);
    b.Quad({x0, 0, 0.18f}, {x1, 0, 0.18f}, {x1, 0.1f, 0.18f}, {x0, 0.1f, 0.18f}, col, 0, in);
  }
  return b.data;
}

// A road's paint along x: solid lines near both edges and a dashed one down the middle.
MeshData Markings(float width, float length) {
  Builder b;
  // Paint is flat: one quad facing up, just above the asphalt.
  const float y = 0.024f;
  auto Line = [&](float x0, float x1, float z0, float z1) {
    b.Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, kLine, 0, {(x0 + x1) / 2, y - 1, (z0 + z1) / 2});
  };
  for (float s : {-1.0f, 1.0f}) {
    float z = s * (width / 2 - 0.6f);
    Line(-length / 2, length / 2, z - 0.08f, z + 0.08f);
  }
  for (float x = -length / 2 + 1; x + 3 <= length / 2; x += 6) Line(x, x + 3, -0.07f, 0.07f);
  return b.data;
}

// A steel street light 7 m tall, its arm and lamp reaching out over the road along +z.
MeshData StreetLight() {
  Builder b;
  b.Box({-0.15f, 0, -0.15f}, {0.15f, 0.5f, 0.15f}, kPole, 0);
  b.Section(-0.07f, 0.5f, 7.0f, 0.07f, 0.05f, 0.07f, 0.5f, 7.0f, 0.07f, 0.05f, kPole, 0);
  b.Box({-0.04f, 6.85f, 0}, {0.04f, 6.95f, 1.6f}, kPole, 0);
  b.Box({-0.18f, 6.72f, 1.4f}, {0.18f, 6.88f, 2.0f}, kPole, 0);
  b.Box({-0.15f, 6.70f, 1.43f}, {0.15f, 6.72f, 1.97f}, kHeadlight, kMatLamp);
  return b.data;
}

// A street tree: a trunk and a round crown, lumpy enough not to look turned on a lathe.
MeshData Tree() {
  Builder b;
  b.Section(-0.12f, 0, 2.6f, 0.14f, 0.09f, 0.12f, 0, 2.6f, 0.14f, 0.09f, kBark, 0);
  const int rings = 6, seg = 10;
  const Vec3 c{0, 3.6f, 0};
  auto at = [&](int r, int k) {
    float th = kPi * static_cast<float>(r) / rings, ph = 2 * kPi * static_cast<float>(k) / seg;
    float bump = 1.0f + 0.12f * std::sin(3 * ph + static_cast<float>(r)) * std::sin(th);
    return Vec3{1.9f * bump * std::sin(th) * std::cos(ph), 1.6f * bump * std::cos(th),
                1.9f * bump * std::sin(th) * std::sin(ph)};
  };
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < seg; ++k) {
      Vec3 p00 = at(r, k), p01 = at(r, k + 1), p10 = at(r + 1, k), p11 = at(r + 1, k + 1);
      Rgb leaf{kLeaves.r * (0.85f + 0.05f * static_cast<float>((r + k) % 4)), kLeaves.g, kLeaves.b};
      if (r > 0) b.Tri(c + p00, c + p01, c + p11, leaf, 0, c);
      if (r + 1 < rings) b.Tri(c + p00, c + p11, c + p10, leaf, 0, c);
    }
  return b.data;
}

// A low concrete barrier along x in red and white blocks of 2 m.
MeshData Barrier(float length) {
  Builder b;
  int n = std::max(1, static_cast<int>(length / 2));
  float step = length / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    float x0 = -length / 2 + step * static_cast<float>(i), x1 = x0 + step - 0.04f;
    Rgb col = i % 2 == 0 ? kKerbRed : kKerbWhite;
    b.Hex({Vec3{x0, 0, -0.3f},
           {x1, 0, -0.3f},
           {x1, 0, 0.3f},
           {x0, 0, 0.3f},
           {x0, 0.8f, -0.12f},
           {x1, 0.8f, -0.12f},
           {x1, 0.8f, 0.12f},
           {x0, 0.8f, 0.12f}},
          col, 0);
  }
  return b.data;
}

// A block in unit space (-0.5..0.5, scaled to its size): walls in the block's own colour, rows of windows on
// every face, and a roof and ground floor in the style's manner.
MeshData Building(int style, int floors, int bays, int deep) {
  Builder b;
  b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kPaint, 1);
  const float storey = 1.0f / static_cast<float>(floors);
  // Window size within each bay and storey, by style: offices wide bands, brick tall sashes, shops small.
  const float ww = style == 0 ? 0.8f : style == 1 ? 0.45f : 0.55f;
  const float wh = style == 0 ? 0.55f : style == 1 ? 0.6f : 0.45f;
  const float e = 0.004f;
  auto face = [&](int axis, float sign, int count) {
    for (int f = 0; f < floors; ++f) {
      float y0 = -0.5f + storey * (static_cast<float>(f) + (1 - wh) / 2), y1 = y0 + storey * wh;
      bool ground = f == 0;
      for (int k = 0; k < count; ++k) {
        float u = 1.0f / static_cast<float>(count);
        float a0 = -0.5f + u * (static_cast<float>(k) + (1 - ww) / 2), a1 = a0 + u * ww;
        float g0 = y0, g1 = y1;
        Rgb col = kWindow;
        if (ground && style == 2) {
          // Shop fronts: wide, down to the pavement, under an awning.
          a0 = -0.5f + u * (static_cast<float>(k) + 0.08f);
          a1 = a0 + u * 0.84f;
          g0 = -0.5f + storey * 0.08f;
          g1 = -0.5f + storey * 0.75f;
          col = Rgb{0.25f, 0.28f, 0.3f};
        }
        // One quad just off the wall, facing out.
        if (axis == 0) {
          float x = sign * (0.5f + e);
          b.Quad({x, g0, a0}, {x, g0, a1}, {x, g1, a1}, {x, g1, a0}, col, kMatGlass, {0, 0, 0});
        } else {
          float z = sign * (0.5f + e);
          b.Quad({a0, g0, z}, {a1, g0, z}, {a1, g1, z}, {a0, g1, z}, col, kMatGlass, {0, 0, 0});
        }
        if (ground && style == 2) {
          Rgb awning = k % 2 == 0 ? Rgb{0.7f, 0.16f, 0.12f} : Rgb{0.15f, 0.4f, 0.55f};
          float out = 0.05f;
          if (axis == 0) {
            float x = sign * 0.5f;
            b.Box({std::min(x, x + sign * out), g1, a0}, {std::max(x, x + sign * out), g1 + storey * 0.08f, a1}, awning,
                  0);
          } else {
            float z = sign * 0.5f;
            b.Box({a0, g1, std::min(z, z + sign * out)}, {a1, g1 + storey * 0.08f, std::max(z, z + sign * out)}, awning,
                  0);
          }
        }
      }
    }
  };
  face(0, 1, deep);
  face(0, -1, deep);
  face(2, 1, bays);
  face(2, -1, bays);
  // Roofs: a parapet on the offices, a cornice on the brick, a flat roof with a water tank on the flats.
  if (style == 0) {
    b.Box({-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f + storey * 0.15f, -0.48f}, kFrame, 0);
    b.Box({-0.5f, 0.5f, 0.48f}, {0.5f, 0.5f + storey * 0.15f, 0.5f}, kFrame, 0);
    b.Box({-0.5f, 0.5f, -0.5f}, {-0.48f, 0.5f + storey * 0.15f, 0.5f}, kFrame, 0);
    b.Box({0.48f, 0.5f, -0.5f}, {0.5f, 0.5f + storey * 0.15f, 0.5f}, kFrame, 0);
  } else if (style == 1) {
    b.Box({-0.51f, 0.5f - storey * 0.12f, -0.51f}, {0.51f, 0.5f, 0.51f}, kFrame, 0);
  } else {
    b.Box({-0.1f, 0.5f, -0.1f}, {0.1f, 0.5f + storey * 0.5f, 0.1f}, {0.35f, 0.45f, 0.55f}, 0);
  }
  return b.data;
}

// The workshop's floor: a square of side n metres in 1 m tiles of two greys, its top at y = 0.
MeshData Tiles(int n) {
  Builder b;
  const float h = static_cast<float>(n) / 2;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      float x0 = -h + static_cast<float>(i), z0 = -h + static_cast<float>(k);
      Rgb col = (i + k) % 2 == 0 ? Rgb{0.3f, 0.3f, 0.32f} : Rgb{0.22f, 0.22f, 0.24f};
      b.Quad({x0 + 0.01f, 0, z0 + 0.01f}, {x0 + 0.99f, 0, z0 + 0.01f}, {x0 + 0.99f, 0, z0 + 0.99f},
             {x0 + 0.01f, 0, z0 + 0.99f}, col, 0, {x0 + 0.5f, -1, z0 + 0.5f});
    }
  return b.data;
}

// A band of yellow and black hazard stripes along x, 0.2 m tall, facing +z.
MeshData Hazard(float length) {
  Builder b;
  const float h = 0.1f, lean = 0.2f, step = 0.3f;
  b.Quad({-length / 2, -h, 0}, {length / 2, -h, 0}, {length / 2, h, 0}, {-length / 2, h, 0}, {0.9f, 0.72f, 0.1f}, 0,
         {0, 0, -1});
  for (float x = -length / 2; x + step + lean <= length / 2; x += 2 * step)
    b.Quad({x, -h, 0.003f}, {x + step, -h, 0.003f}, {x + step + lean, h, 0.003f}, {x + lean, h, 0.003f},
           {0.06f, 0.06f, 0.06f}, 0, {0, 0, -1});
  return b.data;
}

// A fluorescent strip under the ceiling: a housing and its glowing tube.
MeshData StripLight() {
  Builder b;
  b.Box({-0.9f, -0.06f, -0.12f}, {0.9f, 0.06f, 0.12f}, kPole, 0);
  b.Box({-0.85f, -0.08f, -0.06f}, {0.85f, -0.06f, 0.06f}, {1.0f, 0.98f, 0.92f}, kMatLamp);
  return b.data;
}

// Three tyres lying in a stack.
MeshData TyreStack() {
  Builder b;
  const int seg = 16;
  for (int t = 0; t < 3; ++t) {
    float y0 = 0.22f * static_cast<float>(t), y1 = y0 + 0.21f;
    for (int i = 0; i < seg; ++i) {
      float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
      Vec3 p0{0.32f * std::cos(a0), 0, 0.32f * std::sin(a0)}, p1{0.32f * std::cos(a1), 0, 0.32f * std::sin(a1)};
      Vec3 q0 = p0 * 0.62f, q1 = p1 * 0.62f;
      Vec3 lo{0, y0, 0}, hi{0, y1, 0};
      b.Quad(p0 + lo, p1 + lo, p1 + hi, p0 + hi, kRubber, 0, {0, (y0 + y1) / 2, 0});
      b.Quad(q0 + hi, q1 + hi, p1 + hi, p0 + hi, {0.1f, 0.1f, 0.11f}, 0, {0, y0, 0});
    }
  }
  return b.data;
}

// A lamp's lens in unit space: a shallow dome facing +z that glows in the renderer's colour (material 5).
MeshData Lamp() {
  Builder b;
  const int seg = 12;
  for (int i = 0; i < seg; ++i) {
    float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
    Vec3 p0{0.5f * std::cos(a0), 0.5f * std::sin(a0), 0}, p1{0.5f * std::cos(a1), 0.5f * std::sin(a1), 0};
    b.Tri(p0, p1, {0, 0, 0.5f}, kPaint, 5, {0, 0, -0.5f});
  }
  return b.data;
}

}  // namespace

CarSize CarSizeOf(const std::string& key) {
  for (const CarShape& s : Shapes())
    if (key == s.key) return {s.length, s.width, FrontAxle(s), RearAxle(s), WheelX(s)};
  return {4, 1.7f, 1.25f, 1.25f, 0.73f};
}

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
  if (name.rfind("kerb:", 0) == 0) return Kerb(Length(Numbers(name)[0]));
  if (name.rfind("marks:", 0) == 0 && Numbers(name).size() == 2)
    return Markings(Length(Numbers(name)[0]), Length(Numbers(name)[1]));
  if (name.rfind("barrier:", 0) == 0) return Barrier(Length(Numbers(name)[0]));
  if (name == "streetlight") return StreetLight();
  if (name == "tree") return Tree();
  if (name == "lamp") return Lamp();
  if (name.rfind("tiles:", 0) == 0) return Tiles(std::clamp(static_cast<int>(Numbers(name)[0]), 1, 64));
  if (name.rfind("hazard:", 0) == 0) return Hazard(Length(Numbers(name)[0]));
  if (name == "striplight") return StripLight();
  if (name == "tyrestack") return TyreStack();
  if (name.rfind("building:", 0) == 0 && Numbers(name).size() == 4) {
    std::vector<float> v = Numbers(name);
    auto n = [](float f) { return std::clamp(static_cast<int>(f), 1, 40); };
    return Building(std::clamp(static_cast<int>(v[0]), 0, 2), n(v[1]), n(v[2]), n(v[3]));
  }
  if (name.rfind("car:", 0) == 0) {
    std::string key = name.substr(4);
    for (const CarShape& s : Shapes())
      if (key == s.key) return Car(s);
    return Car(Shapes()[3]);
  }
  return UnitBox();
}

}  // namespace g22::app

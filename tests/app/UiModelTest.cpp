// The front end's pieces that need no window: UTF-8 decoding, UI hit-testing, the mesh library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/Meshes.h"
#include "app/UiRenderer.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22::app {
namespace {

TEST(Utf8, DecodesPortugueseAndReplacesBadBytes) {
  struct Case {
    std::string text;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"Já", {'J', 0xE1}},
      {"Você", {'V', 'o', 'c', 0xEA}},
      {"INVÁLIDO", {'I', 'N', 'V', 0xC1, 'L', 'I', 'D', 'O'}},
      {"ã é", {0xE3, ' ', 0xE9}},
      {"\xE2\x80\x94", {0x2014}},       // three bytes
      {"\xF0\x9F\x9A\x97", {0x1F697}},  // four bytes
      {"a\xC3", {'a', 0xFFFD}},         // cut off at the end
      {"\xC3"
       "a",
       {0xFFFD, 'a'}},           // lead byte without its continuation
      {"\xC0\xAF", {0xFFFD}},    // overlong '/'
      {"\x80x", {0xFFFD, 'x'}},  // stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.text;
}

class OnlyLeftHalf : public Component, public HitTestFilter {
  G22_COMPONENT(OnlyLeftHalf)
  bool IsRaycastLocationValid(Vec3 p) const override { return p.x < 640; }
};
G22_REFLECT(OnlyLeftHalf) { (void)t; }

// A 1920x1080 canvas drawn into a 1280x720 window: canvas units are 2/3 of a pixel.
struct UiFixture : ::testing::Test {
  World world;
  GameObject* canvas = nullptr;
  UiRenderer ui;

  void SetUp() override {
    canvas = &world.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }
  GameObject& Panel(const std::string& name, GameObject& parent, Vec3 pos, Vec3 size, bool button) {
    GameObject& o = world.CreateObject(name, &parent);
    auto& r = o.AddComponent<UiRect>();
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    o.AddComponent<Image>();
    if (button) o.AddComponent<Button>();
    return o;
  }
  Button* HitButton(float x, float y) { return ui.HitTest(world, {x, y, 0}, 1280, 720).button; }
};

TEST_F(UiFixture, TopmostElementTakesThePointer) {
  GameObject& under = Panel("Under", *canvas, {0, 0, 0}, {600, 600, 0}, true);
  GameObject& over = Panel("Over", *canvas, {0, 0, 0}, {300, 300, 0}, true);
  GameObject& blocker = Panel("Blocker", *canvas, {-200, 0, 0}, {100, 100, 0}, false);
  // The window centre lies inside both buttons: the later sibling is drawn on top.
  EXPECT_EQ(HitButton(640, 360), over.GetComponent<Button>());
  // Inside `under` only (250 canvas units right of centre = 167 px).
  EXPECT_EQ(HitButton(640 + 167, 360), under.GetComponent<Button>());
  // A plain image on top swallows the click.
  EXPECT_EQ(HitButton(640 - 133, 360), nullptr);
  EXPECT_TRUE(ui.HitTest(world, {640 - 133, 360, 0}, 1280, 720).blocked);
  // Outside everything.
  EXPECT_FALSE(ui.HitTest(world, {5, 5, 0}, 1280, 720).blocked);
  // Hidden elements neither draw nor catch the pointer.
  over.SetActive(false);
  blocker.SetActive(false);
  EXPECT_EQ(HitButton(640, 360), under.GetComponent<Button>());
  EXPECT_EQ(HitButton(640 - 133, 360), under.GetComponent<Button>());
}

TEST_F(UiFixture, ChildLabelPassesTheClickToItsButtonAndFiltersDecide) {
  GameObject& btn = Panel("Buy", *canvas, {0, 0, 0}, {600, 200, 0}, true);
  GameObject& label = world.CreateObject("Text", &btn);
  auto& lr = label.AddComponent<UiRect>();
  lr.anchorMin = {0, 0, 0};
  lr.anchorMax = {1, 1, 0};
  lr.sizeDelta = {0, 0, 0};
  label.AddComponent<Text>().text = "COMPRAR";
  GameObject& filtered = Panel("Picker", *canvas, {0, 300, 0}, {1200, 100, 0}, true);
  filtered.AddComponent<OnlyLeftHalf>();
  EXPECT_EQ(HitButton(640, 360), btn.GetComponent<Button>());
  EXPECT_EQ(HitButton(600, 560), filtered.GetComponent<Button>());
  EXPECT_EQ(HitButton(700, 560), nullptr);
}

TEST_F(UiFixture, ScaledElementsHitWhereTheyAreDrawn) {
  GameObject& bar = Panel("Bar", *canvas, {0, 0, 0}, {600, 60, 0}, true);
  bar.GetComponent<UiRect>()->pivot = {0, 0.5f, 0};
  bar.SetLocalScale({0.5f, 1, 1});
  // The bar starts at the centre and, at half scale, covers 300 canvas units = 200 px.
  EXPECT_NE(HitButton(640 + 190, 360), nullptr);
  EXPECT_EQ(HitButton(640 + 210, 360), nullptr);
}

TEST(Meshes, EveryCarAndWheelHasItsOwnModel) {
  ASSERT_EQ(CarKeys().size(), 22u);
  std::set<size_t> sizes;
  std::set<std::vector<float>> shapes;
  for (const std::string& key : CarKeys()) {
    MeshData m = BuildMesh("car:" + key);
    ASSERT_FALSE(m.vertices.empty()) << key;
    EXPECT_EQ(m.vertices.size() % 3, 0u);
    // Compare a model by its bounding box and vertex count: two cars sharing both would look the same.
    float maxY = 0, maxZ = 0, maxX = 0;
    bool painted = false;
    for (const MeshVertex& v : m.vertices) {
      maxY = std::max(maxY, v.py);
      maxZ = std::max(maxZ, v.pz);
      maxX = std::max(maxX, v.px);
      painted = painted || v.paint == 1.0f;
    }
    EXPECT_TRUE(painted) << key << " has no painted body";
    EXPECT_GT(maxZ, 1.5f) << key;
    shapes.insert({maxX, maxY, maxZ, static_cast<float>(m.vertices.size())});
  }
  // The uno with the ladder differs from the plain uno only by the ladder: still its own model.
  EXPECT_EQ(shapes.size(), 22u);
  std::set<size_t> wheelSizes;
  for (int i = 0; i < 4; ++i) wheelSizes.insert(BuildMesh("wheel:" + std::to_string(i)).vertices.size());
  EXPECT_EQ(wheelSizes.size(), 4u);
}

// Each body leaves room for its wheels where the scene mounts them: no corner of the body lies inside the core of
// a tyre (a body drawn over its wheels, or arches in the wrong place, would show here).
TEST(Meshes, EveryBodyClearsItsWheels) {
  for (const std::string& key : CarKeys()) {
    const CarSize size = CarSizeOf(key);
    const MeshData m = BuildMesh("car:" + key);
    int inside = 0;
    for (const MeshVertex& v : m.vertices) {
      bool inX = std::fabs(std::fabs(v.px) - size.wheelX) < 0.09f;
      bool inZ = std::fabs(v.pz - size.frontAxle) < 0.24f || std::fabs(v.pz + size.rearAxle) < 0.24f;
      if (inX && inZ && v.py > 0.05f && v.py < 0.58f) ++inside;
    }
    EXPECT_EQ(inside, 0) << key;
    // And the wheels stand under the body, not beyond its ends or sides.
    EXPECT_LT(size.frontAxle + 0.33f, size.length / 2) << key;
    EXPECT_LT(size.rearAxle + 0.33f, size.length / 2) << key;
    EXPECT_LT(size.wheelX, size.width / 2) << key;
  }
}

// Every car shows lit headlamps facing forward at its nose and red tail lamps facing back at its tail, the same on
// both sides: a lamp laid where the body has no surface, or on one side only, would show here.
TEST(Meshes, EveryCarHasItsLampsAtBothEndsOnBothSides) {
  for (const std::string& key : CarKeys()) {
    const CarSize size = CarSizeOf(key);
    const MeshData m = BuildMesh("car:" + key);
    int head[2] = {0, 0}, tail[2] = {0, 0};
    for (const MeshVertex& v : m.vertices) {
      if (v.paint != 3.0f || std::fabs(v.px) < 1e-4f) continue;
      const int side = v.px > 0 ? 1 : 0;
      if (v.r > 0.9f && v.g > 0.9f && v.pz > size.length / 2 - 0.7f && v.nz > 0.3f) ++head[side];
      if (v.r > 0.6f && v.g < 0.2f && v.pz < -size.length / 2 + 0.7f && v.nz < -0.3f) ++tail[side];
    }
    EXPECT_GT(head[0], 0) << key << " has no headlamps";
    EXPECT_GT(tail[0], 0) << key << " has no tail lamps";
    EXPECT_EQ(head[0], head[1]) << key;
    EXPECT_EQ(tail[0], tail[1]) << key;
  }
}

// Mesh names carry their sizes; a name the library cannot read still gives a model, and no size builds an
// unbounded one.
TEST(Meshes, ParameterisedNamesAreReadSafely) {
  const size_t box = BuildMesh("box").vertices.size();
  EXPECT_EQ(BuildMesh("building:1").vertices.size(), box);
  EXPECT_EQ(BuildMesh("marks:12").vertices.size(), box);
  EXPECT_FALSE(BuildMesh("kerb:").vertices.empty());
  EXPECT_LT(BuildMesh("kerb:1e12").vertices.size(), 100000u);
  EXPECT_LT(BuildMesh("barrier:-5").vertices.size(), 1000u);
  EXPECT_LT(BuildMesh("marks:12:1e12").vertices.size(), 100000u);
  EXPECT_LT(BuildMesh("building:2:99999:99999:99999").vertices.size(), 200000u);
  EXPECT_GT(BuildMesh("building:0:5:8:4").vertices.size(), BuildMesh("building:0:1:1:1").vertices.size());
}

// The renderer culls back faces: a triangle wound against its normal would vanish from view.
TEST(Meshes, EveryTriangleWindsCounterClockwiseSeenFromOutside) {
  std::vector<std::string> names = {"box", "cylinder", "flame"};
  for (int i = 0; i < 4; ++i) names.push_back("wheel:" + std::to_string(i));
  for (const std::string& key : CarKeys()) names.push_back("car:" + key);
  for (const std::string& name : names) {
    MeshData m = BuildMesh(name);
    int wrong = 0;
    for (size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
      const MeshVertex &a = m.vertices[i], &b = m.vertices[i + 1], &c = m.vertices[i + 2];
      Vec3 n = Cross(Vec3{b.px - a.px, b.py - a.py, b.pz - a.pz}, Vec3{c.px - a.px, c.py - a.py, c.pz - a.pz});
      if (n.Length() < 1e-9f) continue;  // degenerate: draws nothing either way
      if (Dot(n, Vec3{a.nx, a.ny, a.nz}) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

// The drop shadow as the renderer lays it under a car of the given half width and half length: the outline
// stretched to the footprint, then each corner pushed out along the outline's normal in metres.
std::vector<Vec3> LayShadow(const std::vector<ShadowVertex>& mesh, float halfWidth, float halfLength) {
  std::vector<Vec3> out;
  for (const ShadowVertex& v : mesh) {
    float nx = v.nx / halfWidth, nz = v.nz / halfLength, len = std::hypot(nx, nz);
    out.push_back({v.x * halfWidth + nx / len * v.grow, 0, v.z * halfLength + nz / len * v.grow});
  }
  return out;
}

// Folded or back-facing triangles show as dark seams (drawn twice) or holes (culled); a rim that is not fully
// light shows the shadow's edge as a hard line on the road.
TEST(Meshes, TheShadowFadesOutAtItsRimAndNeverFoldsOverItself) {
  const std::vector<ShadowVertex> mesh = BuildShadowMesh();
  ASSERT_FALSE(mesh.empty());
  ASSERT_EQ(mesh.size() % 3, 0u);
  float rimGrow = 0, darkest = 1, darkestAt = 1;
  for (const ShadowVertex& v : mesh) rimGrow = std::max(rimGrow, v.grow);
  for (const ShadowVertex& v : mesh) {
    if (v.grow == rimGrow) {
      EXPECT_FLOAT_EQ(v.shade, 1.0f) << "a rim corner at " << v.x << " " << v.z;
    }
    if (v.shade < darkest) {
      darkest = v.shade;
      darkestAt = std::hypot(v.x, v.z);
    }
  }
  EXPECT_EQ(darkestAt, 0.0f) << "darkest in the middle";
  EXPECT_LT(darkest, 0.7f);
  EXPECT_GT(rimGrow, 0.2f) << "a soft rim beyond the footprint";

  // The smallest and the largest car of the catalog, and a thin long one beyond them.
  struct Footprint {
    float halfWidth, halfLength;
  };
  for (Footprint f : {Footprint{0.78f, 1.85f}, Footprint{0.95f, 2.5f}, Footprint{0.5f, 3.0f}}) {
    const std::vector<Vec3> laid = LayShadow(mesh, f.halfWidth, f.halfLength);
    double area = 0;
    int wrong = 0;
    std::vector<Vec3> rim;
    for (size_t i = 0; i + 2 < laid.size(); i += 3) {
      // Wound like the models' faces, so the normal Cross(b - a, c - a) points up.
      float up = Cross(laid[i + 1] - laid[i], laid[i + 2] - laid[i]).y;
      if (up <= 0) ++wrong;
      area += up / 2;
    }
    for (size_t i = 0; i < laid.size(); ++i)
      if (mesh[i].grow == rimGrow) rim.push_back(laid[i]);
    std::sort(rim.begin(), rim.end(), [](Vec3 a, Vec3 b) { return std::atan2(a.z, a.x) < std::atan2(b.z, b.x); });
    rim.erase(std::unique(rim.begin(), rim.end()), rim.end());
    double outline = 0;
    for (size_t i = 0; i < rim.size(); ++i) {
      const Vec3 &a = rim[i], &b = rim[(i + 1) % rim.size()];
      outline += (a.x * b.z - b.x * a.z) / 2;
    }
    EXPECT_EQ(wrong, 0) << f.halfWidth << " x " << f.halfLength;
    // Every face up and together no more than the outline holds: nothing overlaps.
    EXPECT_NEAR(area, outline, outline * 1e-3) << f.halfWidth << " x " << f.halfLength;
    EXPECT_GT(outline, 4 * f.halfWidth * f.halfLength * 0.9) << "about the footprint, plus the rim";
  }
}

}  // namespace
}  // namespace g22::app

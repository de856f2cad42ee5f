// Draws a world's mesh renderers from its main camera: one directional light, hemisphere ambient, instanced by mesh,
// a soft contact shade under every car body, and the sun's shadows from a depth map fitted round the nearest car.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/Gl.h"
#include "engine/Math.h"

namespace g22 {
class World;
class GameObject;
class VehicleController;
}  // namespace g22

namespace g22::app {

class SceneRenderer {
 public:
  bool Init(std::string* error);
  void Shutdown();
  // Clears to the camera's background (unless it needs none) and draws every visible mesh renderer; returns
  // the draw calls made.
  int Draw(World& world, int width, int height);
  // Vertices submitted since the start, for the frame statistics.
  long VerticesDrawn() const { return vertices_; }
  // The sun's shadows: 0 none, 1 the cars', 2 also the street's furniture; and the depth map's size in texels
  // a side (taken at the next frame).
  void SetSunShadows(int level, int mapSize);
  // The window's stencil bits: with some, overlapping shadows on the ground darken it once.
  void SetStencilBits(int bits) { stencilBits_ = bits; }
  // The sun's depth passes drawn since the start (a still scene draws none after its first frame).
  long SunPasses() const { return sunPasses_; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;  // indices: three a triangle
    long corners = 0;   // distinct corners they index
    float radius = 0;   // of the model's bounding sphere about its origin
    float minZ = 0;     // the rearmost point (a car's tail)
    // With minZ, the footprint a car body's shadow covers.
    float maxZ = 0, minX = 0, maxX = 0;
    float minY = 0, maxY = 0;  // with the rest, the box round the model
    // Its shape alone, indexed, for the sun's depth pass.
    GLuint casterVao = 0, casterVbo = 0, casterEbo = 0;
    GLsizei casterCount = 0;  // indices
    long casterCorners = 0;
  };
  struct Instance {
    float model[16];
    float color[4];
  };
  GpuMesh& MeshFor(const std::string& name);
  // Points the bound vertex array's attributes 4..8 at the shared instance buffer (model matrix, colour).
  void BindInstanceAttributes();
  // Where a car's suspension puts its drawn body and wheels: each is drawn moved by its lift (see
  // VehicleController::bodyVisual), and so is everything under it.
  void AddLifts(const GameObject& car, const VehicleController& v);
  Vec3 LiftOf(const GameObject& o) const;
  std::vector<std::pair<const GameObject*, Vec3>> lifts_;
  // How a driven car's wheels are turned: rolled by the distance it went and, the front pair, steered.
  struct WheelTurn {
    const GameObject* holder;
    Quat turn, steer;  // in world space, about the holder's centre: rolled and steered, steered only
    Vec3 centre;
  };
  void AddWheelTurns(const GameObject& car, const VehicleController& v, double time);
  const WheelTurn* TurnOf(const GameObject& o) const;
  std::vector<WheelTurn> turns_;
  struct Rolling {
    float angle = 0;  // radians the wheels have rolled
    double time = 0;  // game time it was last advanced at
  };
  std::map<const GameObject*, Rolling> rolling_;
  // Exhaust flames behind a car that burns them (with throttle) and its nitrous flames while it boosts.
  void AddExhaust(GameObject& car, const VehicleController& v, double time);
  using Planes = std::array<std::array<float, 4>, 6>;
  // The drop shadow of one car body, on the road its wheels touch or, for a model on show, under its origin.
  void AddShadow(GameObject& body, const GpuMesh& mesh, const Planes& view);

  // The plain program (lit per corner) and the car bodies' (clear coat and reflections per pixel), each with
  // and without the sun's shadow map: kCar and kSunShadows add up to the index.
  struct Program {
    GLuint id = 0;
    GLint viewProj = -1, lightDir = -1, lightCol = -1, sky = -1, ground = -1, camPos = -1, shadow = -1, horizon = -1,
          fogColor = -1, fog = -1, sunMap = -1, sunMapLift = -1, sunDepth = -1, sunShade = -1;
  };
  static constexpr size_t kCar = 1, kSunShadows = 2;
  std::array<Program, 4> programs_;
  // Built the first time a frame needs it: a scene without shadows never compiles the shadowed pair.
  const Program* ProgramFor(size_t index, std::string* error);

  // The sun's shadow map: a depth texture drawn from the sun over a square round the nearest car, texel-snapped
  // so that the shadows hold still as the camera moves, and drawn again only when a caster or the square moved.
  struct SunMap {
    int level = 1;
    int size = 1024;
    GLuint texture = 0, framebuffer = 0;
    int builtSize = 0;
    GLuint depthProgram = 0;
    GLint depthViewProj = -1;
    bool failed = false;            // the driver refused the framebuffer: shadows stay off
    Mat4 clip, toMap;               // world to the sun's clip space, and to the map's texture space
    float lift = 0;                 // a receiver's lookup point moved along its normal, metres
    Vec3 centre, right, up, along;  // the square's middle and the sun's axes
    float reach = 0;                // half the square's side, metres
    std::vector<float> drawnFrom;   // what the map was last drawn from: its matrix and every caster's
  } sun_;
  long sunPasses_ = 0;
  bool EnsureSunMap();
  // Fits the square to this frame's view and light, round `focus` (the nearest car in view) when there is one.
  void FitSunMap(const Vec3* focus, Vec3 eye, Vec3 forward, float fov, float aspect, Vec3 lightDir);
  // Whether a sphere can fall in the map or cast into it.
  bool InSunMap(Vec3 centre, float radius) const;
  // Draws the casters' depth from the sun, unless the map already shows them where they are; the draw calls made.
  int DrawSunMap();
  // Whether the map drawn from `drawn` still shows the casters of `now`, none having moved more than `within`.
  static bool SameSunMap(const std::vector<float>& now, const std::vector<float>& drawn, float within);
  std::vector<float> sunKey_;
  struct Caster {
    GpuMesh* mesh;
    std::vector<Instance> list;
  };
  std::map<std::string, Caster> casters_;
  // Where each car body stands: the ground under it (its up and a point on it) and its bounding sphere.
  struct Ground {
    Vec3 point, up, centre;
    float radius = 0;
    const GpuMesh* mesh = nullptr;
    float model[16] = {};  // the body as drawn
    int shade = -1;        // its contact shade in shadows_, when in view
  };
  std::vector<Ground> grounds_;
  // The ground under the sun's shadow of one caster (a mesh drawn with `model`), laid on the plane through
  // `point` facing `up`.
  void AddSunDecal(Vec3 point, Vec3 up, const float* model, const GpuMesh& mesh);
  std::vector<Instance> sunDecals_;
  int stencilBits_ = 0;
  int stencilRef_ = 0;
  GLuint instanceVbo_ = 0;
  std::map<std::string, GpuMesh> meshes_;
  // The instances of one mesh, mirrored ones apart, as collected and in drawing order (nearest first).
  struct Batch {
    std::vector<Instance> list, sorted;
    std::vector<std::array<float, 4>> bounds;  // each instance's bounding sphere, as collected
    std::vector<std::pair<float, uint32_t>> order;
    GpuMesh* mesh = nullptr;
    bool mirrored = false, sheen = false, shaded = false;  // shaded: in reach of the sun's shadow map
  };
  std::map<std::pair<std::string, bool>, Batch> batches_;
  // The shadows: one small mesh, drawn once per frame for all cars; instances carry the ground pose in the
  // matrix and the footprint's half width, half length and strength in the colour.
  GLuint shadowVao_ = 0, shadowVbo_ = 0;
  GLsizei shadowCount_ = 0;
  std::vector<Instance> shadows_;
  long vertices_ = 0;
  Vec3 eye_;
  int depthWidth_ = -1, depthHeight_ = -1;  // the size the depth buffer was last cleared at
  bool nearHalf_ = false;                   // this frame draws into the near half of the depth range
};

}  // namespace g22::app

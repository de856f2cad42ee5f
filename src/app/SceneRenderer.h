// Draws a world's mesh renderers from its main camera: one directional light, hemisphere ambient, instanced by mesh,
// and a soft drop shadow under every car body.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/GlApi.h"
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

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0;
    GLsizei count = 0;
    float radius = 0;  // of the model's bounding sphere about its origin
    float minZ = 0;    // the rearmost point (a car's tail)
    // With minZ, the footprint a car body's shadow covers.
    float maxZ = 0, minX = 0, maxX = 0;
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

  // The plain program (lit per corner) and the car bodies' (clear coat and reflections per pixel).
  struct Program {
    GLuint id = 0;
    GLint viewProj = -1, lightDir = -1, lightCol = -1, sky = -1, ground = -1, camPos = -1, shadow = -1, horizon = -1,
          fogColor = -1, fog = -1;
  };
  std::array<Program, 2> programs_;
  GLuint instanceVbo_ = 0;
  std::map<std::string, GpuMesh> meshes_;
  // The instances of one mesh, mirrored ones apart, as collected and in drawing order (nearest first).
  struct Batch {
    std::vector<Instance> list, sorted;
    std::vector<std::pair<float, uint32_t>> order;
    GpuMesh* mesh = nullptr;
    bool mirrored = false, sheen = false;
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

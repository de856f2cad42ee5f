// What the front end draws: cameras, lights and mesh renderers with shared materials; inert when headless.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Math.h"

namespace g22 {

class Camera : public Component {
  G22_COMPONENT(Camera)
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 1000.0f;
  Color background{0.45f, 0.62f, 0.85f, 1};
  // Off for a camera whose view is always filled (inside a closed room): the frame then starts by clearing
  // depth only, which a software rasteriser pays for per pixel.
  bool clearBackground = true;
  int depth = 0;  // the active camera with the highest depth is the one shown
};

class Light : public Component {
  G22_COMPONENT(Light)
  enum class Kind { Directional, Point };
  Kind kind = Kind::Directional;
  Color color = Color::White();
  float intensity = 1.0f;
  float range = 10.0f;
};

// A mesh from the front end's procedural library ("box", "cylinder", "wheel:2", "car:fusca", ...) drawn
// with the listed materials (slot 0 is the body paint where the mesh has several parts).
class MeshRenderer : public Component {
  G22_COMPONENT(MeshRenderer)
  std::string mesh = "box";
  std::vector<Material*> materials;
  Color tint = Color::White();  // used when there is no material
  bool visible = true;
  bool castShadows = true;
};

// The main camera of a world: the active camera with the highest depth, else null.
Camera* MainCamera(World& world);

}  // namespace g22

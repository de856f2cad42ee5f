#include "app/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "app/Gl.h"
#include "app/Meshes.h"
#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/World.h"
#include "physics/VehicleController.h"

namespace g22::app {

namespace {

// Two programs from one source: the plain one lights each corner, which on a software rasteriser costs far less
// than lighting each pixel, and is used for everything but the car bodies; the car one adds the clear coat's
// highlight and the surroundings' reflection per pixel. The version line goes in front of both when they are built.
const char* kVersion = "#version 330 core\n";
const char* kCarShading = "#define CAR_SHADING 1\n";

const char* kVertex = R"(
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec3 aColor;
layout(location=3) in float aPaint;
layout(location=4) in mat4 iModel;
layout(location=8) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uCamPos;
uniform float uShadow;
uniform vec2 uFog;
uniform vec3 uFogColor;
out vec3 vColor;
#ifdef CAR_SHADING
out vec3 vNormal;
out vec3 vToEye;
out float vMat;
out float vFog;
#endif
// Whatever would burn out rolls off softly towards white instead; darker colours are left as they are.
vec3 ToneMap(vec3 c) {
  vec3 over = max(c - 0.8, 0.0);
  return min(c, 0.8) + 0.2 * (1.0 - exp(-over * 5.0));
}
void main() {
#ifdef CAR_SHADING
  vNormal = vec3(0.0, 1.0, 0.0);
  vToEye = vec3(0.0, 1.0, 0.0);
  vMat = 0.0;
  vFog = 0.0;
#endif
  // The drop shadow, in the plain program so that it needs no program of its own: attribute 0 is the footprint
  // point, 1 its outward normal, 2 (x) how far the rim grows and 3 the shade; the instance colour carries the
  // car's half size and the shadow's strength. The footprint is stretched to the car and its rim pushed out by
  // a fixed width; the colour is what is left of the pixel below (the blend multiplies).
  if (uShadow > 0.5) {
    vec2 p = aPos.xy * iColor.xy + normalize(aNormal.xy / iColor.xy) * aColor.x;
    gl_Position = uViewProj * (iModel * vec4(p.x, 0.0, p.y, 1.0));
    vColor = vec3(mix(1.0, aPaint, iColor.z));
    return;
  }
  vec4 wp = iModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * wp;
  vec3 n = normalize(mat3(iModel) * aNormal);
  float painted = ((aPaint > 0.5 && aPaint < 1.5) || aPaint > 4.5) ? 1.0 : 0.0;
  vec3 base = mix(aColor, iColor.rgb, painted);
  vec3 toEye = uCamPos - wp.xyz;
  float fog = clamp((length(toEye) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) * 0.8;
  // Flames and lamps light themselves (a flame's instance says so with an alpha above one).
  bool glows = iColor.a > 1.5 || (aPaint > 2.5 && aPaint < 3.5) || aPaint > 4.5;
  vec3 lit = base;
  if (!glows) {
    // Corners low on a model get less ambient light: a cheap contact shade that grounds the shapes.
    float occlusion = clamp(aPos.y * 2.5 + 0.35, 0.35, 1.0);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5) * occlusion;
    lit = base * (ambient + uLightColor * max(dot(n, -uLightDir), 0.0));
  }
#ifdef CAR_SHADING
  vColor = lit;
  vFog = fog;
  if (!glows) {
    vNormal = n;
    vToEye = toEye;
    vMat = aPaint;
  }
#else
  vColor = ToneMap(mix(lit, uFogColor, fog));
#endif
}
)";

const char* kFragment = R"(
in vec3 vColor;
#ifdef CAR_SHADING
in vec3 vNormal;
in vec3 vToEye;
in float vMat;
in float vFog;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uHorizon;
uniform vec3 uFogColor;
vec3 ToneMap(vec3 c) {
  vec3 over = max(c - 0.8, 0.0);
  return min(c, 0.8) + 0.2 * (1.0 - exp(-over * 5.0));
}
#endif
out vec4 outColor;
void main() {
#ifdef CAR_SHADING
  vec3 c = vColor;
  if (vMat > 0.5) {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(vToEye);
    vec3 r = reflect(-v, n);
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 4.0);
    // What the surface mirrors: the sky above the horizon's bright band, the ground below it.
    vec3 env = r.y > 0.0 ? mix(uHorizon, uSky, sqrt(r.y)) : uGround * (0.5 + 0.5 * (1.0 + r.y));
    float toSun = max(dot(r, -uLightDir), 0.0);
    float sunGlint = pow(toSun, 80.0);
    if (vMat < 1.5) {
      c += env * (0.05 + 0.45 * fresnel) + uLightColor * (sunGlint * 1.2 + pow(toSun, 8.0) * 0.08);
    } else if (vMat < 2.5) {
      c = c * 0.6 + env * (0.22 + 0.6 * fresnel) + uLightColor * sunGlint * 1.5;
    } else if (vMat > 3.5) {
      c = c * 0.35 + env * 0.75 + uLightColor * sunGlint * 1.5;
    }
  }
  outColor = vec4(ToneMap(mix(c, uFogColor, vFog)), 1.0);
#else
  outColor = vec4(vColor, 1.0);
#endif
}
)";

// Lifted off the surface below, so the shadow never flickers through it. The road the wheels touch lies a little
// under what is drawn there (asphalt and kerbs are thin slabs laid on the ground), so a car's shadow is lifted more.
constexpr float kShadowLift = 0.01f;
constexpr float kRoadShadowLift = 0.05f;
// How far the front wheels are drawn turned at full lock (degrees).
constexpr float kMaxWheelSteer = 30.0f;

}  // namespace

bool SceneRenderer::Init(std::string* error) {
  for (int k = 0; k < 2; ++k) {
    const std::string defines = std::string(kVersion) + (k == 1 ? kCarShading : "");
    Program& p = programs_[static_cast<size_t>(k)];
    p.id = BuildProgram((defines + kVertex).c_str(), (defines + kFragment).c_str(), error);
    if (p.id == 0) return false;
    p.viewProj = glGetUniformLocation(p.id, "uViewProj");
    p.lightDir = glGetUniformLocation(p.id, "uLightDir");
    p.lightCol = glGetUniformLocation(p.id, "uLightColor");
    p.sky = glGetUniformLocation(p.id, "uSky");
    p.ground = glGetUniformLocation(p.id, "uGround");
    p.camPos = glGetUniformLocation(p.id, "uCamPos");
    p.shadow = glGetUniformLocation(p.id, "uShadow");
    p.horizon = glGetUniformLocation(p.id, "uHorizon");
    p.fogColor = glGetUniformLocation(p.id, "uFogColor");
    p.fog = glGetUniformLocation(p.id, "uFog");
  }
  glGenBuffers(1, &instanceVbo_);

  const std::vector<ShadowVertex> shadow = BuildShadowMesh();
  shadowCount_ = static_cast<GLsizei>(shadow.size());
  glGenVertexArrays(1, &shadowVao_);
  glGenBuffers(1, &shadowVbo_);
  glBindVertexArray(shadowVao_);
  glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadow.size() * sizeof(ShadowVertex)), shadow.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = sizeof(ShadowVertex);
  const std::array<std::pair<GLint, size_t>, 4> fields{{{2, offsetof(ShadowVertex, x)},
                                                        {2, offsetof(ShadowVertex, nx)},
                                                        {1, offsetof(ShadowVertex, grow)},
                                                        {1, offsetof(ShadowVertex, shade)}}};
  for (GLuint i = 0; i < fields.size(); ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, fields[i].first, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(fields[i].second));
  }
  BindInstanceAttributes();
  glBindVertexArray(0);
  return true;
}

void SceneRenderer::BindInstanceAttributes() {
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (int c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(4 + c);
    glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(offsetof(Instance, model) + sizeof(float) * 4 * c));
    glVertexAttribDivisor(4 + c, 1);
  }
  glEnableVertexAttribArray(8);
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(offsetof(Instance, color)));
  glVertexAttribDivisor(8, 1);
}

void SceneRenderer::Shutdown() {
  for (auto& [name, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
  }
  meshes_.clear();
  if (shadowVao_) glDeleteVertexArrays(1, &shadowVao_);
  if (shadowVbo_) glDeleteBuffers(1, &shadowVbo_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  for (Program& p : programs_) {
    if (p.id) glDeleteProgram(p.id);
    p.id = 0;
  }
  shadowVao_ = shadowVbo_ = instanceVbo_ = 0;
}

SceneRenderer::GpuMesh& SceneRenderer::MeshFor(const std::string& name) {
  auto it = meshes_.find(name);
  if (it != meshes_.end()) return it->second;
  MeshData data = BuildMesh(name);
  GpuMesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  const GLsizei stride = sizeof(MeshVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, px)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, paint)));
  BindInstanceAttributes();
  glBindVertexArray(0);
  m.count = static_cast<GLsizei>(data.vertices.size());
  for (const MeshVertex& v : data.vertices) {
    m.radius = std::max(m.radius, std::sqrt(v.px * v.px + v.py * v.py + v.pz * v.pz));
    m.minZ = std::min(m.minZ, v.pz);
    m.maxZ = std::max(m.maxZ, v.pz);
    m.minX = std::min(m.minX, v.px);
    m.maxX = std::max(m.maxX, v.px);
  }
  return meshes_.emplace(name, m).first->second;
}

namespace {

// The six planes of a view-projection matrix's frustum (ax + by + cz + d >= 0 inside), normalised.
std::array<std::array<float, 4>, 6> FrustumPlanes(const Mat4& vp) {
  auto row = [&vp](int r) { return std::array<float, 4>{vp.m[r], vp.m[4 + r], vp.m[8 + r], vp.m[12 + r]}; };
  std::array<float, 4> r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  std::array<std::array<float, 4>, 6> p{};
  for (int i = 0; i < 4; ++i) {
    p[0][i] = r3[i] + r0[i];
    p[1][i] = r3[i] - r0[i];
    p[2][i] = r3[i] + r1[i];
    p[3][i] = r3[i] - r1[i];
    p[4][i] = r3[i] + r2[i];
    p[5][i] = r3[i] - r2[i];
  }
  for (auto& q : p) {
    float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (len > 0)
      for (float& v : q) v /= len;
  }
  return p;
}

}  // namespace

void SceneRenderer::AddLifts(const GameObject& car, const VehicleController& v) {
  if (!v.wheelCentresKnown) return;
  const Vec3 up = car.WorldRotation() * Vec3::Up();
  const Vec3 origin = car.WorldPosition();
  float mean = 0;
  for (float c : v.wheelCentreHeights) mean += c * 0.25f;
  auto lift = [&](const ObjectRef& ref, float height) {
    if (const GameObject* o = ref.Get()) lifts_.push_back({o, up * (height - Dot(o->WorldPosition() - origin, up))});
  };
  for (size_t i = 0; i < 4; ++i) lift(v.wheelVisuals[i], v.wheelCentreHeights[i]);
  lift(v.bodyVisual, mean - v.wheelVisualHeight);
}

void SceneRenderer::AddWheelTurns(const GameObject& car, const VehicleController& v, double time) {
  Rolling& r = rolling_[&car];
  float dt = static_cast<float>(std::clamp(time - r.time, 0.0, 0.1));
  r.time = time;
  // Rolled by the car's speed over the wheel's radius; kept within a turn so the angle never loses precision.
  r.angle = std::fmod(r.angle + v.speedKmh / 3.6f * dt / v.wheelVisualHeight, 2 * kPi);
  const float steer = std::clamp(v.input.steer, -1.0f, 1.0f) * kMaxWheelSteer;
  for (size_t i = 0; i < 4; ++i) {
    const GameObject* h = v.wheelVisuals[i].Get();
    if (h == nullptr) continue;
    const Quat rot = h->WorldRotation();
    Quat steered = i < 2 ? Quat::AngleAxis(steer, Vec3{0, 1, 0}) : Quat{};
    Quat rolled = steered * Quat::AngleAxis(r.angle * kRad2Deg, Vec3{1, 0, 0});
    turns_.push_back({h, rot * rolled * rot.Inverse(), rot * steered * rot.Inverse(), h->WorldPosition()});
  }
}

const SceneRenderer::WheelTurn* SceneRenderer::TurnOf(const GameObject& o) const {
  if (turns_.empty()) return nullptr;
  for (const GameObject* p = &o; p != nullptr; p = p->Parent())
    for (const WheelTurn& t : turns_)
      if (t.holder == p) return &t;
  return nullptr;
}

Vec3 SceneRenderer::LiftOf(const GameObject& o) const {
  if (lifts_.empty()) return {};
  for (const GameObject* p = &o; p != nullptr; p = p->Parent())
    for (const auto& [holder, by] : lifts_)
      if (holder == p) return by;
  return {};
}

void SceneRenderer::AddExhaust(GameObject& car, const VehicleController& v, double time) {
  bool nitrous = v.nitrousActive;
  float throttle = std::clamp(v.input.throttle, 0.0f, 1.0f);
  if (!nitrous && !(v.useExhaustFlames && throttle > 0.05f)) return;
  // The pipe sits under the rear bumper of the body model, on the left.
  float rear = -2.0f;
  Quat rot = car.WorldRotation();
  Vec3 scale = car.LossyScale();
  Vec3 origin = car.WorldPosition();
  for (MeshRenderer* body : car.GetComponentsInChildren<MeshRenderer>()) {
    if (body->mesh.rfind("car:", 0) != 0) continue;
    // The body rides on the suspension, and the pipe with it.
    rear = MeshFor(body->mesh).minZ;
    rot = body->Object().WorldRotation();
    scale = body->Object().LossyScale();
    origin = body->Object().WorldPosition() + LiftOf(body->Object());
    break;
  }
  // A flicker a few times a second, different for each car, so the flame reads as fire and not as a cone.
  float phase = static_cast<float>(time * 23.0) + static_cast<float>(reinterpret_cast<uintptr_t>(&car) % 97);
  float flicker = 0.8f + 0.2f * std::sin(phase) * std::sin(phase * 0.37f + 1.3f);
  float length = (nitrous ? 1.9f : 0.5f + 0.6f * throttle) * flicker;
  float width = nitrous ? 0.3f : 0.2f;
  Color c = nitrous ? Color{0.35f, 0.6f, 1.0f, 2} : Color{1.0f, 0.45f, 0.08f, 2};
  std::vector<float> sides = nitrous ? std::vector<float>{-0.35f, 0.35f} : std::vector<float>{-0.35f};
  for (float side : sides) {
    Vec3 local{side * scale.x, 0.3f * scale.y, rear * scale.z - 0.02f};
    Vec3 pos = origin + rot * local;
    Instance inst;
    Mat4 model = Mat4::Trs(pos, rot, {width, width, length});
    std::copy(model.m.begin(), model.m.end(), inst.model);
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    Batch& b = batches_[{"flame", false}];
    b.order.push_back({(pos - eye_).Length(), static_cast<uint32_t>(b.list.size())});
    b.list.push_back(inst);
  }
}

void SceneRenderer::AddShadow(GameObject& body, const GpuMesh& mesh, const Planes& view) {
  Quat rot = body.WorldRotation();
  Vec3 scale = body.LossyScale();
  Vec3 up = rot * Vec3::Up();
  Vec3 centre = body.WorldPosition() +
                rot * Vec3{(mesh.minX + mesh.maxX) * 0.5f * scale.x, 0, (mesh.minZ + mesh.maxZ) * 0.5f * scale.z};
  float strength = 1, lift = kShadowLift;
  // A model stands on its origin, as a mock-up does on its platform; a driven car rides on its springs above
  // that, so its shadow goes down onto the road its wheels touch.
  GameObject* owner = body.Parent();
  const VehicleController* v = owner != nullptr ? owner->GetComponent<VehicleController>() : nullptr;
  if (v != nullptr && v->IsEnabled() && v->groundNormal.Length() > 0.5f) {
    up = v->groundNormal;
    float height = Dot(centre - v->groundPoint, up);
    centre = centre - up * height;
    // In the air the shadow stays on the last road seen, fading out as the car climbs away from it.
    strength = std::clamp((3.0f - height) / 2.0f, 0.0f, 1.0f);
    if (strength <= 0) return;
    lift = kRoadShadowLift;
  }
  Vec3 forward = rot * Vec3::Forward();
  forward = forward - up * Dot(forward, up);
  if (forward.Length() < 1e-3f) return;  // nose down on the road: no footprint to speak of
  centre += up * lift;
  float halfWidth = (mesh.maxX - mesh.minX) * 0.5f * std::fabs(scale.x);
  float halfLength = (mesh.maxZ - mesh.minZ) * 0.5f * std::fabs(scale.z);
  float reach = std::sqrt(halfWidth * halfWidth + halfLength * halfLength) + 0.5f;
  for (const auto& q : view)
    if (q[0] * centre.x + q[1] * centre.y + q[2] * centre.z + q[3] < -reach) return;
  Instance inst;
  Mat4 model = Mat4::Trs(centre, Quat::LookRotation(forward, up), {1, 1, 1});
  std::copy(model.m.begin(), model.m.end(), inst.model);
  inst.color[0] = halfWidth;
  inst.color[1] = halfLength;
  inst.color[2] = strength;
  inst.color[3] = 0;
  shadows_.push_back(inst);
}

int SceneRenderer::Draw(World& world, int width, int height) {
  Camera* cam = MainCamera(world);
  Color bg = cam ? cam->background : Color{0.1f, 0.1f, 0.12f, 1};
  glViewport(0, 0, width, height);
  glClearColor(bg.r, bg.g, bg.b, 1);
  // A software rasteriser pays for a clear per pixel, so depth is cleared only when the window's buffers
  // are new: frames take turns between the near half of the depth range compared with "less" and the far half
  // turned round compared with "greater", so whatever the last frame left behind is always farther. The
  // middle, where both halves meet, is what a fresh buffer is cleared to.
  GLbitfield clear = cam == nullptr || cam->clearBackground ? GL_COLOR_BUFFER_BIT : 0;
  if (width != depthWidth_ || height != depthHeight_) {
    clear |= GL_DEPTH_BUFFER_BIT;
    GlClearDepth(0.5f);
    depthWidth_ = width;
    depthHeight_ = height;
  }
  if (clear != 0) glClear(clear);
  nearHalf_ = !nearHalf_;
  if (cam == nullptr || width <= 0 || height <= 0) return 0;

  GameObject& co = cam->Object();
  float aspect = static_cast<float>(width) / static_cast<float>(height);
  Mat4 viewProj = Mat4::Perspective(cam->fieldOfView, aspect, cam->nearClip, cam->farClip) *
                  Mat4::View(co.WorldPosition(), co.WorldRotation());
  const auto planes = FrustumPlanes(viewProj);
  Vec3 eye = co.WorldPosition();
  eye_ = eye;

  for (auto& [key, b] : batches_) {
    b.list.clear();
    b.order.clear();
  }
  shadows_.clear();
  lifts_.clear();
  turns_.clear();
  Vec3 lightDir = Vec3{0.35f, -0.8f, 0.45f}.Normalized();
  Color lightCol{0.85f, 0.82f, 0.75f, 1};
  bool haveLight = false;
  for (GameObject* o : world.AllObjects()) {
    if (!o->ActiveInHierarchy()) continue;
    if (!haveLight) {
      if (auto* l = o->GetComponent<Light>(); l && l->IsEnabled() && l->kind == Light::Kind::Directional) {
        lightDir = o->Forward().Normalized();
        lightCol = {l->color.r * l->intensity * 0.85f, l->color.g * l->intensity * 0.85f,
                    l->color.b * l->intensity * 0.85f, 1};
        haveLight = true;
      }
    }
    if (auto* car = o->GetComponent<VehicleController>(); car && car->IsEnabled()) {
      AddLifts(*o, *car);
      AddWheelTurns(*o, *car, world.GameTime());
      AddExhaust(*o, *car, world.GameTime());
    }
    auto* mr = o->GetComponent<MeshRenderer>();
    if (mr == nullptr || !mr->visible || !mr->IsEnabled()) continue;
    Vec3 pos = o->WorldPosition() + LiftOf(*o), scale = o->LossyScale();
    GpuMesh& mesh = MeshFor(mr->mesh);
    if (mr->mesh.rfind("car:", 0) == 0) AddShadow(*o, mesh, planes);
    // Whatever lies wholly outside the view costs the rasteriser nothing if it is never sent.
    float radius = mesh.radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    bool outside = false;
    for (const auto& q : planes)
      if (q[0] * pos.x + q[1] * pos.y + q[2] * pos.z + q[3] < -radius) outside = true;
    if (outside) continue;
    Quat rot = o->WorldRotation();
    if (const WheelTurn* t = TurnOf(*o)) {
      // A brake caliper is held by the upright: it steers with the wheel but does not roll.
      const Quat turn = o->CompareTag("DoNotDisable") ? t->steer : t->turn;
      const Vec3 lift = LiftOf(*o);
      pos = t->centre + lift + turn * (o->WorldPosition() - t->centre);
      rot = turn * rot;
    }
    Instance inst;
    Mat4 model = Mat4::Trs(pos, rot, scale);
    std::copy(model.m.begin(), model.m.end(), inst.model);
    Color c = (!mr->materials.empty() && mr->materials[0] != nullptr) ? mr->materials[0]->color : mr->tint;
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    // A mirrored instance shows its other faces to the camera; it goes in a batch of its own.
    bool mirrored = scale.x * scale.y * scale.z < 0;
    Batch& b = batches_[{mr->mesh, mirrored}];
    // Ordered by the far side of the bounding sphere: a room's walls and floor, close by at one edge but
    // spread around the view, go after the car and the platform standing in front of them.
    b.order.push_back({(pos - eye).Length() + radius, static_cast<uint32_t>(b.list.size())});
    b.list.push_back(inst);
  }

  // Outdoors the shadows fall away from the sun: each is moved as far as the sun throws a car's middle, about
  // 0.6 m up. A room (whose camera draws no sky) is lit from its ceiling, straight down.
  if (lightDir.y < -0.2f && cam->clearBackground) {
    Vec3 away{lightDir.x, 0, lightDir.z};
    away = away * std::min(0.6f / -lightDir.y, 1.5f);
    for (Instance& s : shadows_) {
      s.model[12] += away.x;
      s.model[14] += away.z;
    }
  }

  // Near things first: the depth test then drops most hidden pixels before they are shaded and written.
  std::vector<std::pair<float, Batch*>> draws;
  for (auto& [key, b] : batches_) {
    if (b.list.empty()) continue;
    std::sort(b.order.begin(), b.order.end());
    b.sorted.clear();
    for (const auto& [d, i] : b.order) b.sorted.push_back(b.list[i]);
    b.mesh = &MeshFor(key.first);
    b.mirrored = key.second;
    b.sheen = key.first.rfind("car:", 0) == 0;
    draws.push_back({b.order.front().first, &b});
  }
  std::sort(draws.begin(), draws.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  glEnable(GL_DEPTH_TEST);
  GlDepthRange(nearHalf_ ? 0.0f : 1.0f, 0.5f);
  glDepthFunc(nearHalf_ ? GL_LESS : GL_GREATER);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  for (const Program& p : programs_) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.m.data());
    glUniform1f(p.shadow, 0.0f);
    glUniform3f(p.lightDir, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(p.camPos, eye.x, eye.y, eye.z);
    glUniform3f(p.lightCol, lightCol.r, lightCol.g, lightCol.b);
    glUniform3f(p.sky, 0.58f, 0.62f, 0.68f);
    glUniform3f(p.ground, 0.30f, 0.28f, 0.26f);
    // The paint mirrors what is round the car: the sky outside, the room's own colour indoors (its background).
    glUniform3f(p.horizon, std::min(1.0f, bg.r * 0.6f + 0.4f), std::min(1.0f, bg.g * 0.6f + 0.4f),
                std::min(1.0f, bg.b * 0.6f + 0.4f));
    glUniform3f(p.fogColor, bg.r, bg.g, bg.b);
    // The far streets fade into the sky; a room is far smaller than where the fog begins.
    glUniform2f(p.fog, std::max(90.0f, cam->farClip * 0.09f), std::max(420.0f, cam->farClip * 0.42f));
  }
  int current = -1;
  int calls = 0;
  for (const auto& [d, b] : draws) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b->sorted.size() * sizeof(Instance)), b->sorted.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(b->mesh->vao);
    // The camera's projection is left-handed, which turns the models' counter-clockwise faces over on screen.
    glFrontFace(b->mirrored ? GL_CCW : GL_CW);
    if (int want = b->sheen ? 1 : 0; want != current) {
      glUseProgram(programs_[static_cast<size_t>(want)].id);
      current = want;
    }
    glDrawArraysInstanced(GL_TRIANGLES, 0, b->mesh->count, static_cast<GLsizei>(b->sorted.size()));
    ++calls;
    vertices_ += static_cast<long>(b->mesh->count) * static_cast<long>(b->sorted.size());
  }

  if (!shadows_.empty()) {
    // After everything solid: the depth test hides a shadow wherever a car or a wall stands in front of it,
    // and with depth writes off the shadows of two cars side by side simply darken their overlap.
    const Program& plain = programs_[0];
    glUseProgram(plain.id);
    glUniform1f(plain.shadow, 1.0f);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Towards the camera: lower depth in the near half, higher in the far half where the range is turned round.
    const float toward = nearHalf_ ? -1.0f : 1.0f;
    glPolygonOffset(toward, 2 * toward);
    glFrontFace(GL_CW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadows_.size() * sizeof(Instance)), shadows_.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(shadowVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, shadowCount_, static_cast<GLsizei>(shadows_.size()));
    ++calls;
    vertices_ += static_cast<long>(shadowCount_) * static_cast<long>(shadows_.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glUniform1f(plain.shadow, 0.0f);
  }
  glBindVertexArray(0);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  GlDepthRange(0.0f, 1.0f);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
  return calls;
}

}  // namespace g22::app

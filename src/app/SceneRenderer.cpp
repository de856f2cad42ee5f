#include "app/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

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
const char* kSunShadowing = "#define SUN_SHADOWS 1\n";
// The texture unit the sun's depth map is read from; the interface's textures use unit 0.
constexpr int kSunUnit = 1;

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
#ifdef SUN_SHADOWS
// World to the sun's shadow map (texture coordinates and depth, all 0..1), and how far along its normal a point
// is looked up there: about a texel, so a lit face never shadows itself.
uniform mat4 uSunMap;
uniform float uSunMapLift;
uniform vec3 uSunShade;  // what a shadow leaves of a sunlit ground's light
out vec3 vSunMap;
#ifdef CAR_SHADING
out vec3 vSun;
#else
out vec3 vShaded;
#endif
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
#ifdef SUN_SHADOWS
  vSunMap = vec3(0.5, 0.5, 0.0);
#ifdef CAR_SHADING
  vSun = vec3(0.0);
#else
  vShaded = vec3(1.0);
#endif
#endif
  // The drop shadow, in the plain program so that it needs no program of its own: attribute 0 is the footprint
  // point, 1 its outward normal, 2 (x) how far the rim grows and 3 the shade; the instance colour carries the
  // car's half size and the shadow's strength. The footprint is stretched to the car and its rim pushed out by
  // a fixed width; the colour is what is left of the pixel below (the blend multiplies).
#if defined(SUN_SHADOWS) && !defined(CAR_SHADING)
  // The sun's shadow laid on the ground round a caster: a square stretched over where the caster's shadow can
  // fall, every pixel of it looked up in the sun's map. What it leaves of the light below is
  // all of it in the sun and the sky's share in the shadow.
  if (uShadow > 1.5) {
    vec4 wp = iModel * vec4(aPos.x * iColor.x, 0.0, aPos.y * iColor.y, 1.0);
    gl_Position = uViewProj * wp;
    vSunMap = (uSunMap * vec4(wp.xyz + mat3(iModel)[1] * uSunMapLift, 1.0)).xyz;
    vColor = vec3(1.0);
    vShaded = uSunShade;
    return;
  }
#endif
  if (uShadow > 0.5) {
    vec2 p = aPos.xy * iColor.xy + normalize(aNormal.xy / iColor.xy) * aColor.x;
    gl_Position = uViewProj * (iModel * vec4(p.x, 0.0, p.y, 1.0));
    vColor = vec3(mix(1.0, aPaint, iColor.z));
#if defined(SUN_SHADOWS) && !defined(CAR_SHADING)
    vShaded = vColor;
#endif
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
  vec3 sun = vec3(0.0);
  if (!glows) {
    // Corners low on a model get less ambient light: a cheap contact shade that grounds the shapes.
    float occlusion = clamp(aPos.y * 2.5 + 0.35, 0.35, 1.0);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5) * occlusion;
    lit = base * ambient;
    sun = base * uLightColor * max(dot(n, -uLightDir), 0.0);
  }
#ifdef SUN_SHADOWS
  vSunMap = (uSunMap * vec4(wp.xyz + n * uSunMapLift, 1.0)).xyz;
#endif
#ifdef CAR_SHADING
  vFog = fog;
  if (!glows) {
    vNormal = n;
    vToEye = toEye;
    vMat = aPaint;
  }
#ifdef SUN_SHADOWS
  vColor = lit;
  vSun = sun;
#else
  vColor = lit + sun;
#endif
#else
  // Lit and in shadow, each finished here at the corner; the pixel only picks between them.
  vColor = ToneMap(mix(lit + sun, uFogColor, fog));
#ifdef SUN_SHADOWS
  vShaded = ToneMap(mix(lit, uFogColor, fog));
#endif
#endif
}
)";

const char* kFragment = R"(
in vec3 vColor;
#ifdef SUN_SHADOWS
uniform sampler2DShadow uSunDepth;
in vec3 vSunMap;
#ifdef CAR_SHADING
in vec3 vSun;
#else
in vec3 vShaded;
#endif
// How much of the sun reaches this pixel: four depth comparisons blended by the sampler, and nothing held back
// towards the map's rim, so the shadows end softly where the map does.
float SunSeen() {
  float seen = texture(uSunDepth, vSunMap);
  vec2 off = abs(vSunMap.xy - 0.5);
  return max(seen, smoothstep(0.4, 0.48, max(off.x, off.y)));
}
#endif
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
#ifdef SUN_SHADOWS
  float seen = SunSeen();
  vec3 c = vColor + vSun * seen;
#else
  float seen = 1.0;
  vec3 c = vColor;
#endif
  if (vMat > 0.5) {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(vToEye);
    vec3 r = reflect(-v, n);
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 4.0);
    // What the surface mirrors: the sky above the horizon's bright band, the ground below it.
    vec3 env = r.y > 0.0 ? mix(uHorizon, uSky, sqrt(r.y)) : uGround * (0.5 + 0.5 * (1.0 + r.y));
    float toSun = max(dot(r, -uLightDir), 0.0);
    vec3 sunGlint = uLightColor * (pow(toSun, 80.0) * seen);
    if (vMat < 1.5) {
      c += env * (0.05 + 0.45 * fresnel) + sunGlint * 1.2 + uLightColor * (pow(toSun, 8.0) * 0.08 * seen);
    } else if (vMat < 2.5) {
      c = c * 0.6 + env * (0.22 + 0.6 * fresnel) + sunGlint * 1.5;
    } else if (vMat > 3.5) {
      c = c * 0.35 + env * 0.75 + sunGlint * 1.5;
    }
  }
  outColor = vec4(ToneMap(mix(c, uFogColor, vFog)), 1.0);
#elif defined(SUN_SHADOWS)
  outColor = vec4(mix(vShaded, vColor, SunSeen()), 1.0);
#else
  outColor = vec4(vColor, 1.0);
#endif
}
)";

// The sun's depth pass: only where each caster is, as seen from the sun.
const char* kDepthVertex = R"(
layout(location=0) in vec3 aPos;
layout(location=4) in mat4 iModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (iModel * vec4(aPos, 1.0)); }
)";
const char* kDepthFragment = R"(
void main() {}
)";

// Lifted off the surface below, so the shadow never flickers through it. The road the wheels touch lies a little
// under what is drawn there (asphalt and kerbs are thin slabs laid on the ground), so a car's shadow is lifted more.
constexpr float kShadowLift = 0.01f;
constexpr float kRoadShadowLift = 0.05f;
// With the sun's shadows on, a car beyond the map's reach keeps a lighter contact shade under it.
constexpr float kContactShade = 0.55f;
// The sun's shadow map covers at least this far round its middle (metres); wider when the view is.
constexpr float kSunReach = 12.0f;
// What casts into the map: the cars and things of their size (trees, lamps, racks). A house or a road would
// throw a shadow cut off where the map ends, and the garage's turntable one only under itself.
constexpr float kMaxCasterRadius = 5.5f;
// Casters stand this far above the map's square at most (metres along the sun's rays).
constexpr float kSunDepthAbove = 40.0f;
// How far the front wheels are drawn turned at full lock (degrees).
constexpr float kMaxWheelSteer = 30.0f;

}  // namespace

const SceneRenderer::Program* SceneRenderer::ProgramFor(size_t index, std::string* error) {
  Program& p = programs_[index];
  if (p.id != 0) return &p;
  const std::string defines = std::string(kVersion) + ((index & kCar) != 0 ? kCarShading : "") +
                              ((index & kSunShadows) != 0 ? kSunShadowing : "");
  p.id = BuildProgram((defines + kVertex).c_str(), (defines + kFragment).c_str(), error);
  if (p.id == 0) return nullptr;
  {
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
    p.sunMap = glGetUniformLocation(p.id, "uSunMap");
    p.sunMapLift = glGetUniformLocation(p.id, "uSunMapLift");
    p.sunDepth = glGetUniformLocation(p.id, "uSunDepth");
    p.sunShade = glGetUniformLocation(p.id, "uSunShade");
    if (p.sunDepth >= 0) {
      glUseProgram(p.id);
      glUniform1i(p.sunDepth, kSunUnit);
      glUseProgram(0);
    }
  }
  return &p;
}

bool SceneRenderer::Init(std::string* error) {
  if (ProgramFor(0, error) == nullptr || ProgramFor(kCar, error) == nullptr) return false;
  glGenBuffers(1, &instanceVbo_);

  std::vector<ShadowVertex> shadow = BuildShadowMesh();
  shadowCount_ = static_cast<GLsizei>(shadow.size());
  // After it, the sun's decal: a plain square, two triangles (a rasteriser pays for each triangle it sets up).
  for (const auto& [x, z] :
       std::array<std::pair<float, float>, 6>{{{-1, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}}})
    shadow.push_back({x, z, 1, 0, 0, 0});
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
    glDeleteBuffers(1, &m.ebo);
    glDeleteVertexArrays(1, &m.casterVao);
    glDeleteBuffers(1, &m.casterVbo);
    glDeleteBuffers(1, &m.casterEbo);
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
  if (sun_.texture) glDeleteTextures(1, &sun_.texture);
  if (sun_.framebuffer) glDeleteFramebuffers(1, &sun_.framebuffer);
  if (sun_.depthProgram) glDeleteProgram(sun_.depthProgram);
  sun_.texture = sun_.framebuffer = sun_.depthProgram = 0;
  sun_.builtSize = 0;
  sun_.drawnFrom.clear();
}

namespace {

// What a mesh casts into the sun's map is only its shape: its corners merged where they fall in the same small
// cell (the faces' own normals and colours split them) and indexed, so each is transformed once and the
// triangles a merge folds flat are dropped. The cell is well under a texel of the map.
constexpr float kCasterCell = 0.01f;

void CasterShape(const std::vector<MeshVertex>& vertices, std::vector<float>& points, std::vector<uint32_t>& indices) {
  std::unordered_map<uint64_t, uint32_t> seen;
  seen.reserve(vertices.size());
  std::vector<uint32_t> corner(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const MeshVertex& v = vertices[i];
    auto cell = [](float c) {
      return static_cast<uint64_t>(static_cast<int64_t>(std::lround(c / kCasterCell)) & 0x1FFFFF);
    };
    const uint64_t key = cell(v.px) | cell(v.py) << 21 | cell(v.pz) << 42;
    auto [it, fresh] = seen.emplace(key, static_cast<uint32_t>(points.size() / 3));
    if (fresh) points.insert(points.end(), {v.px, v.py, v.pz});
    corner[i] = it->second;
  }
  for (size_t t = 0; t + 2 < corner.size(); t += 3) {
    const uint32_t a = corner[t], b = corner[t + 1], c = corner[t + 2];
    if (a != b && b != c && a != c) indices.insert(indices.end(), {a, b, c});
  }
}

// The models come as triangle lists, each corner written out for every triangle it belongs to. Drawn indexed,
// a corner that several triangles share exactly (a smooth surface) is transformed and lit once, not once a
// triangle: on a software rasteriser that is most of the cost of a detailed model.
void ShareCorners(const std::vector<MeshVertex>& vertices, std::vector<MeshVertex>& corners,
                  std::vector<uint32_t>& order) {
  struct Same {
    bool operator()(const MeshVertex* a, const MeshVertex* b) const { return std::memcmp(a, b, sizeof *a) == 0; }
  };
  struct Hash {
    size_t operator()(const MeshVertex* v) const {
      uint64_t h = 1469598103934665603ull;
      const auto* bytes = reinterpret_cast<const unsigned char*>(v);
      for (size_t i = 0; i < sizeof *v; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  std::unordered_map<const MeshVertex*, uint32_t, Hash, Same> seen;
  seen.reserve(vertices.size());
  order.reserve(vertices.size());
  for (const MeshVertex& v : vertices) {
    auto [it, fresh] = seen.emplace(&v, static_cast<uint32_t>(corners.size()));
    if (fresh) corners.push_back(v);
    order.push_back(it->second);
  }
}

}  // namespace

namespace {

// A vertex array with its corners and the triangles' indices into them, left bound for its attributes.
void UploadIndexed(GLuint& vao, GLuint& vbo, GLuint& ebo, const void* corners, size_t cornerBytes,
                   const std::vector<uint32_t>& indices) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ebo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cornerBytes), corners, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
}

// Shades laid over what is drawn: they multiply the colour beneath, write no depth, and sit just towards the
// camera (lower depth in the near half, higher in the far half where the range is turned round).
void BeginDarkening(bool nearHalf) {
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glEnable(GL_POLYGON_OFFSET_FILL);
  const float toward = nearHalf ? -1.0f : 1.0f;
  glPolygonOffset(toward, 2 * toward);
}

void EndDarkening() {
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

}  // namespace

SceneRenderer::GpuMesh& SceneRenderer::MeshFor(const std::string& name) {
  auto it = meshes_.find(name);
  if (it != meshes_.end()) return it->second;
  MeshData data = BuildMesh(name);
  GpuMesh m;
  std::vector<MeshVertex> corners;
  std::vector<uint32_t> order;
  ShareCorners(data.vertices, corners, order);
  UploadIndexed(m.vao, m.vbo, m.ebo, corners.data(), corners.size() * sizeof(MeshVertex), order);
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
  m.count = static_cast<GLsizei>(order.size());
  m.corners = static_cast<long>(corners.size());
  std::vector<float> points;
  std::vector<uint32_t> indices;
  CasterShape(data.vertices, points, indices);
  UploadIndexed(m.casterVao, m.casterVbo, m.casterEbo, points.data(), points.size() * sizeof(float), indices);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  BindInstanceAttributes();
  glBindVertexArray(0);
  m.casterCount = static_cast<GLsizei>(indices.size());
  m.casterCorners = static_cast<long>(points.size() / 3);
  for (const MeshVertex& v : data.vertices) {
    m.radius = std::max(m.radius, std::sqrt(v.px * v.px + v.py * v.py + v.pz * v.pz));
    m.minZ = std::min(m.minZ, v.pz);
    m.maxZ = std::max(m.maxZ, v.pz);
    m.minX = std::min(m.minX, v.px);
    m.maxX = std::max(m.maxX, v.px);
    m.minY = std::min(m.minY, v.py);
    m.maxY = std::max(m.maxY, v.py);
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
  Ground g;
  g.point = centre;
  g.up = up;
  g.centre = body.WorldPosition() + LiftOf(body);
  g.radius = mesh.radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  g.mesh = &mesh;
  const Mat4 model = Mat4::Trs(g.centre, rot, scale);
  std::copy(model.m.begin(), model.m.end(), g.model);
  grounds_.push_back(g);
  float halfWidth = (mesh.maxX - mesh.minX) * 0.5f * std::fabs(scale.x);
  float halfLength = (mesh.maxZ - mesh.minZ) * 0.5f * std::fabs(scale.z);
  float reach = std::sqrt(halfWidth * halfWidth + halfLength * halfLength) + 0.5f;
  for (const auto& q : view)
    if (q[0] * centre.x + q[1] * centre.y + q[2] * centre.z + q[3] < -reach) return;
  Instance inst;
  Mat4 pose = Mat4::Trs(centre, Quat::LookRotation(forward, up), {1, 1, 1});
  std::copy(pose.m.begin(), pose.m.end(), inst.model);
  inst.color[0] = halfWidth;
  inst.color[1] = halfLength;
  inst.color[2] = strength;
  inst.color[3] = 0;
  grounds_.back().shade = static_cast<int>(shadows_.size());
  shadows_.push_back(inst);
}

void SceneRenderer::SetSunShadows(int level, int mapSize) {
  sun_.level = std::clamp(level, 0, 2);
  sun_.size = std::clamp(mapSize, 256, 4096);
}

bool SceneRenderer::EnsureSunMap() {
  if (sun_.failed) return false;
  if (sun_.depthProgram == 0) {
    std::string error;
    const std::string version = kVersion;
    sun_.depthProgram = BuildProgram((version + kDepthVertex).c_str(), (version + kDepthFragment).c_str(), &error);
    if (sun_.depthProgram == 0) {
      sun_.failed = true;
      return false;
    }
    sun_.depthViewProj = glGetUniformLocation(sun_.depthProgram, "uViewProj");
  }
  if (sun_.builtSize == sun_.size) return true;
  if (sun_.texture == 0) glGenTextures(1, &sun_.texture);
  if (sun_.framebuffer == 0) glGenFramebuffers(1, &sun_.framebuffer);
  glActiveTexture(GL_TEXTURE0 + kSunUnit);
  glBindTexture(GL_TEXTURE_2D, sun_.texture);
  // 16 bits span the map's depth (about a hundred metres) in steps of under 2 mm, and halve what a software
  // rasteriser writes and reads against 24.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, sun_.size, sun_.size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
               nullptr);
  // Linear with comparison: each lookup compares four texels and blends the answers (2x2 PCF).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, sun_.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sun_.texture, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    sun_.failed = true;
    return false;
  }
  sun_.builtSize = sun_.size;
  sun_.drawnFrom.clear();
  return true;
}

void SceneRenderer::FitSunMap(const Vec3* focus, Vec3 eye, Vec3 forward, float fov, float aspect, Vec3 lightDir) {
  // Wide enough for what the view shows across at the car, and never narrower than the street round it; in
  // whole steps of 2 m, so that a camera drifting nearer or farther does not change the texels' size.
  const float distance = focus != nullptr ? (*focus - eye).Length() : kSunReach;
  const float across = distance * std::tan(fov * kDeg2Rad * 0.5f) * aspect;
  sun_.reach = std::ceil(std::max(kSunReach, 1.25f * across) * 0.5f) * 2.0f;
  // The middle is where the view's axis meets the car's ground, kept within half the reach of the car: the
  // ground in front of the car and beside it is what the player sees.
  Vec3 centre = eye + forward * sun_.reach * 0.5f;
  if (focus != nullptr) {
    Vec3 flat{forward.x, 0, forward.z};
    Vec3 hit = flat.Length() > 1e-3f ? *focus + flat.Normalized() * sun_.reach * 0.5f : *focus;
    if (forward.y < -0.02f) hit = eye + forward * ((eye.y - focus->y) / -forward.y);
    Vec3 off{hit.x - focus->x, 0, hit.z - focus->z};
    const float most = sun_.reach * 0.5f;
    if (off.Length() > most) off = off.Normalized() * most;
    centre = *focus + off;
  }
  sun_.along = lightDir;
  sun_.right = Cross(Vec3::Up(), lightDir);
  sun_.right = sun_.right.Length() > 1e-3f ? sun_.right.Normalized() : Vec3{1, 0, 0};
  sun_.up = Cross(lightDir, sun_.right);
  // Moved in whole texels across the sun's rays: an edge then falls on the same texels frame after frame.
  const int inner = sun_.size - 2;
  const float texel = 2 * sun_.reach / static_cast<float>(inner);
  const float cx = std::round(Dot(centre, sun_.right) / texel) * texel;
  const float cy = std::round(Dot(centre, sun_.up) / texel) * texel;
  const float cz = Dot(centre, sun_.along);
  sun_.centre = sun_.right * cx + sun_.up * cy + sun_.along * cz;
  const float depth = sun_.reach + kSunDepthAbove;
  const float r = 1 / sun_.reach, d = 1 / depth;
  Mat4 clip;
  clip.m = {sun_.right.x * r, sun_.up.x * r, sun_.along.x * d, 0,  //
            sun_.right.y * r, sun_.up.y * r, sun_.along.y * d, 0,  //
            sun_.right.z * r, sun_.up.z * r, sun_.along.z * d, 0,  //
            -cx * r,          -cy * r,       -cz * d,          1};
  sun_.clip = clip;
  // The casters are drawn into all but the outermost texels, which stay clear: a lookup beyond the map then
  // finds nothing in the way.
  const float inset = static_cast<float>(inner) / static_cast<float>(sun_.size) * 0.5f;
  Mat4 bias = Mat4::Identity();
  bias.m[0] = bias.m[5] = inset;
  bias.m[10] = 0.5f;
  bias.m[12] = bias.m[13] = bias.m[14] = 0.5f;
  sun_.toMap = bias * clip;
  sun_.lift = texel;
}

bool SceneRenderer::InSunMap(Vec3 centre, float radius) const {
  const Vec3 off = centre - sun_.centre;
  return std::fabs(Dot(off, sun_.right)) < sun_.reach + radius && std::fabs(Dot(off, sun_.up)) < sun_.reach + radius;
}

bool SceneRenderer::SameSunMap(const std::vector<float>& now, const std::vector<float>& drawn, float within) {
  if (now.size() != drawn.size() || now.size() < 16 || !std::equal(now.begin(), now.begin() + 16, drawn.begin()))
    return false;
  for (size_t at = 16; at < now.size();) {
    if (now[at] != drawn[at] || now[at + 1] != drawn[at + 1]) return false;  // another mesh, or more of it
    const size_t count = static_cast<size_t>(now[at + 1]);
    at += 2;
    for (size_t k = 0; k < count; ++k, at += 17) {
      // How far any point of the caster's sphere moved, at most: the turned axes times its radius, plus the shift.
      const float radius = now[at + 16];
      float moved = 0;
      for (size_t e = 0; e < 12; ++e) moved = std::max(moved, std::fabs(now[at + e] - drawn[at + e]) * radius);
      for (size_t e = 12; e < 15; ++e) moved = std::max(moved, std::fabs(now[at + e] - drawn[at + e]));
      if (moved > within) return false;
    }
  }
  return true;
}

int SceneRenderer::DrawSunMap() {
  // What the map would be drawn from this time; when that is what it shows already, it is kept.
  sunKey_.assign(sun_.clip.m.begin(), sun_.clip.m.end());
  for (const auto& [name, c] : casters_) {
    if (c.list.empty()) continue;
    sunKey_.push_back(static_cast<float>(c.mesh->vao));
    sunKey_.push_back(static_cast<float>(c.list.size()));
    for (const Instance& i : c.list) {
      sunKey_.insert(sunKey_.end(), i.model, i.model + 16);
      sunKey_.push_back(i.color[3]);
    }
  }
  // A caster that moved less than a quarter of a texel (a car settling on its springs, a slow turntable) would
  // redraw the map to the same texels: it is kept, and redrawn once the motion adds up to more.
  if (SameSunMap(sunKey_, sun_.drawnFrom, 0.25f * sun_.lift)) return 0;
  std::swap(sunKey_, sun_.drawnFrom);
  ++sunPasses_;
  glBindFramebuffer(GL_FRAMEBUFFER, sun_.framebuffer);
  glViewport(0, 0, sun_.size, sun_.size);
  glDepthMask(GL_TRUE);
  GlClearDepth(1.0f);
  glClear(GL_DEPTH_BUFFER_BIT);
  glViewport(1, 1, sun_.size - 2, sun_.size - 2);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  GlDepthRange(0.0f, 1.0f);
  // The faces turned away from the sun: a lit face then lies well in front of what the map holds under it, and
  // the slope-scaled offset keeps the thin parts clear too. Culling the rest halves the triangles drawn.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CW);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(sun_.depthProgram);
  glUniformMatrix4fv(sun_.depthViewProj, 1, GL_FALSE, sun_.clip.m.data());
  int calls = 0;
  for (const auto& [name, c] : casters_) {
    if (c.list.empty()) continue;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.list.size() * sizeof(Instance)), c.list.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(c.mesh->casterVao);
    glDrawElementsInstanced(GL_TRIANGLES, c.mesh->casterCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(c.list.size()));
    ++calls;
    vertices_ += c.mesh->casterCorners * static_cast<long>(c.list.size());
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return calls;
}

void SceneRenderer::AddSunDecal(Vec3 point, Vec3 up, const float* model, const GpuMesh& mesh) {
  // Where the caster's box throws its shadow on the plane: each corner followed along the sun's rays down to
  // it (a corner under the plane stays where it is), bounded across and along the rays.
  const float facing = -Dot(sun_.along, up);
  if (facing < 0.2f) return;
  Vec3 along = sun_.along - up * Dot(sun_.along, up);
  along = along.Length() > 1e-3f ? along.Normalized() : Cross(up, Vec3{1, 0, 0}).Normalized();
  const Vec3 across = Cross(up, along);
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (int k = 0; k < 8; ++k) {
    const float x = (k & 1) ? mesh.maxX : mesh.minX, y = (k & 2) ? mesh.maxY : mesh.minY;
    const float z = (k & 4) ? mesh.maxZ : mesh.minZ;
    const Vec3 c{model[0] * x + model[4] * y + model[8] * z + model[12],
                 model[1] * x + model[5] * y + model[9] * z + model[13],
                 model[2] * x + model[6] * y + model[10] * z + model[14]};
    const Vec3 q = c + sun_.along * (std::max(Dot(c - point, up), 0.0f) / facing) - point;
    const float u = Dot(q, across), v = Dot(q, along);
    lo[0] = std::min(lo[0], u);
    hi[0] = std::max(hi[0], u);
    lo[1] = std::min(lo[1], v);
    hi[1] = std::max(hi[1], v);
  }
  // A little over, for the blend of the lookups at the shadow's edge.
  const float margin = 0.1f + 2 * sun_.lift;
  Instance inst;
  const Vec3 middle = point + across * ((lo[0] + hi[0]) * 0.5f) + along * ((lo[1] + hi[1]) * 0.5f);
  Mat4 m = Mat4::Trs(middle, Quat::LookRotation(along, up), {1, 1, 1});
  std::copy(m.m.begin(), m.m.end(), inst.model);
  inst.color[0] = (hi[0] - lo[0]) * 0.5f + margin;
  inst.color[1] = (hi[1] - lo[1]) * 0.5f + margin;
  inst.color[2] = inst.color[3] = 0;
  sunDecals_.push_back(inst);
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
    // The stencil shares the depth buffer's words: cleared with it, both go at the speed of a plain fill.
    clear |= GL_DEPTH_BUFFER_BIT | (stencilBits_ > 0 ? GL_STENCIL_BUFFER_BIT : 0);
    GlClearDepth(0.5f);
    glClearStencil(0);
    stencilRef_ = 0;
    depthWidth_ = width;
    depthHeight_ = height;
  }
  nearHalf_ = !nearHalf_;
  if (cam == nullptr || width <= 0 || height <= 0) {
    if (clear != 0) glClear(clear);
    return 0;
  }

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
    b.bounds.clear();
  }
  for (auto& [name, c] : casters_) c.list.clear();
  shadows_.clear();
  grounds_.clear();
  sunDecals_.clear();
  lifts_.clear();
  turns_.clear();
  Vec3 lightDir = Vec3{0.35f, -0.8f, 0.45f}.Normalized();
  Color lightCol{0.85f, 0.82f, 0.75f, 1};
  bool haveLight = false;
  // The car the sun's shadow map is fitted round: the nearest in view.
  Vec3 focus;
  float focusDistance = -1;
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
    const bool body = mr->mesh.rfind("car:", 0) == 0;
    if (body) AddShadow(*o, mesh, planes);
    // Whatever lies wholly outside the view costs the rasteriser nothing if it is never sent.
    float radius = mesh.radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    bool outside = false;
    for (const auto& q : planes)
      if (q[0] * pos.x + q[1] * pos.y + q[2] * pos.z + q[3] < -radius) outside = true;
    // Out of view, a caster may still throw its shadow into it.
    // The wheels' shadows fall within their car's and cost as many triangles again: they are left out. At the
    // first level only the car bodies cast; at the second the street's furniture too.
    const bool casts =
        mr->castShadows && radius <= kMaxCasterRadius && mr->mesh.rfind("wheel:", 0) != 0 && (body || sun_.level >= 2);
    if (outside && !casts) continue;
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
    if (casts) {
      Caster& k = casters_[mr->mesh];
      k.mesh = &mesh;
      k.list.push_back(inst);
      // Kept with its bounding sphere in the colour's place, to be sorted out once the map is fitted.
      float* sphere = k.list.back().color;
      sphere[0] = pos.x;
      sphere[1] = pos.y;
      sphere[2] = pos.z;
      sphere[3] = radius;
    }
    if (outside) continue;
    if (body && (focusDistance < 0 || (pos - eye).Length() < focusDistance)) {
      focusDistance = (pos - eye).Length();
      focus = pos;
    }
    // A mirrored instance shows its other faces to the camera; it goes in a batch of its own.
    bool mirrored = scale.x * scale.y * scale.z < 0;
    Batch& b = batches_[{mr->mesh, mirrored}];
    // Ordered by the far side of the bounding sphere: a room's walls and floor, close by at one edge but
    // spread around the view, go after the car and the platform standing in front of them.
    b.order.push_back({(pos - eye).Length() + radius, static_cast<uint32_t>(b.list.size())});
    b.list.push_back(inst);
    b.bounds.push_back({pos.x, pos.y, pos.z, radius});
  }

  // The sun's shadows, while it stands high enough to throw them: fitted to the view, drawn from what casts
  // into the square, received by whatever lies in it.
  int calls = 0;
  const bool sunShadows = sun_.level > 0 && lightDir.y < -0.2f && EnsureSunMap();
  if (sunShadows) {
    FitSunMap(focusDistance >= 0 ? &focus : nullptr, eye, co.WorldRotation() * Vec3::Forward(), cam->fieldOfView,
              aspect, lightDir);
    for (auto& [name, k] : casters_) {
      size_t kept = 0;
      for (const Instance& i : k.list)
        if (InSunMap({i.color[0], i.color[1], i.color[2]}, i.color[3])) k.list[kept++] = i;
      k.list.resize(kept);
    }
    calls += DrawSunMap();
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    // The ground takes the shadows only where they can fall: under each car its own road, under the rest
    // the road of the car the map is fitted round. The wheels' lie within their car's.
    const Ground* main = nullptr;
    std::vector<bool> lit(shadows_.size(), false);
    for (const Ground& g : grounds_) {
      if (!InSunMap(g.centre, g.radius)) continue;
      AddSunDecal(g.point, g.up, g.model, *g.mesh);
      if (g.shade >= 0) lit[static_cast<size_t>(g.shade)] = true;
      if (focusDistance >= 0 && (g.centre - focus).Length() < 0.5f) main = &g;
    }
    const Vec3 floor = main != nullptr ? main->point : focus;
    const Vec3 floorUp = main != nullptr ? main->up : Vec3::Up();
    for (const auto& [name, k] : casters_) {
      if (name.rfind("car:", 0) == 0 || name.rfind("wheel:", 0) == 0) continue;
      for (const Instance& i : k.list) {
        const Vec3 c{i.color[0], i.color[1], i.color[2]};
        // A car's own small parts throw their shadows inside its own.
        bool within = false;
        for (const Ground& g : grounds_) within = within || (c - g.centre).Length() + i.color[3] <= g.radius;
        if (!within) AddSunDecal(floor, floorUp, i.model, *k.mesh);
      }
    }
    // A car in the map has its sun's shadow; the soft shade under it is left to those beyond the map.
    size_t kept = 0;
    for (size_t i = 0; i < shadows_.size(); ++i)
      if (!lit[i]) shadows_[kept++] = shadows_[i];
    shadows_.resize(kept);
  }

  // Outdoors the contact shades fall away from the sun: each is moved as far as the sun throws a car's middle,
  // about 0.6 m up. A room (whose camera draws no sky) is lit from its ceiling, straight down. With the sun's own
  // shadows (for the cars beyond the map) they stay under the cars, lighter.
  if (sunShadows) {
    for (Instance& s : shadows_) s.color[2] *= kContactShade;
  } else if (lightDir.y < -0.2f && cam->clearBackground) {
    Vec3 away{lightDir.x, 0, lightDir.z};
    away = away * std::min(0.6f / -lightDir.y, 1.5f);
    for (Instance& s : shadows_) {
      s.model[12] += away.x;
      s.model[14] += away.z;
    }
  }

  // The window is cleared only now, after the sun's pass: a software rasteriser then clears each tile of it as
  // it first draws there, rather than in a pass of its own before switching to the map and back.
  if (clear != 0) {
    if ((clear & GL_DEPTH_BUFFER_BIT) != 0) GlClearDepth(0.5f);
    glClear(clear);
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
    // The car bodies take the sun's shadows in their own pixels; the ground takes them from the decals below.
    // The wheels, mostly in their arches' shade, are left as they are.
    b.shaded = false;
    if (sunShadows && b.sheen)
      for (const auto& q : b.bounds)
        if (InSunMap({q[0], q[1], q[2]}, q[3])) {
          b.shaded = true;
          break;
        }
    draws.push_back({b.order.front().first, &b});
  }
  std::sort(draws.begin(), draws.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  glEnable(GL_DEPTH_TEST);
  GlDepthRange(nearHalf_ ? 0.0f : 1.0f, 0.5f);
  glDepthFunc(nearHalf_ ? GL_LESS : GL_GREATER);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  auto programOf = [sunShadows](const Batch& b) {
    return (b.sheen ? kCar : 0) | (sunShadows && b.shaded ? kSunShadows : 0);
  };
  // A level, sunlit ground keeps the sky's share of its light in shadow (as the plain program lights it).
  const float sunOnGround = std::max(-lightDir.y, 0.0f);
  auto share = [sunOnGround](float sky, float sun) { return sky / std::max(sky + sun * sunOnGround, 1e-3f); };
  const Color shade{share(0.58f, lightCol.r), share(0.62f, lightCol.g), share(0.68f, lightCol.b), 1};
  std::array<bool, 4> used{};
  used[0] = !shadows_.empty();
  used[kSunShadows] = !sunDecals_.empty();
  for (const auto& [d, b] : draws) used[programOf(*b)] = true;
  if (sunShadows) {
    glActiveTexture(GL_TEXTURE0 + kSunUnit);
    glBindTexture(GL_TEXTURE_2D, sun_.texture);
    glActiveTexture(GL_TEXTURE0);
  }
  for (size_t k = 0; k < programs_.size(); ++k) {
    if (!used[k]) continue;
    std::string error;
    const Program* built = ProgramFor(k, &error);
    if (built == nullptr) return calls;  // a driver that cannot build it draws nothing rather than garbage
    const Program& p = *built;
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
    if (p.sunMap >= 0) {
      glUniformMatrix4fv(p.sunMap, 1, GL_FALSE, sun_.toMap.m.data());
      glUniform1f(p.sunMapLift, sun_.lift);
    }
    if (p.sunShade >= 0) glUniform3f(p.sunShade, shade.r, shade.g, shade.b);
  }
  size_t current = programs_.size();
  for (const auto& [d, b] : draws) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b->sorted.size() * sizeof(Instance)), b->sorted.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(b->mesh->vao);
    // The camera's projection is left-handed, which turns the models' counter-clockwise faces over on screen.
    glFrontFace(b->mirrored ? GL_CCW : GL_CW);
    if (size_t want = programOf(*b); want != current) {
      glUseProgram(programs_[want].id);
      current = want;
    }
    glDrawElementsInstanced(GL_TRIANGLES, b->mesh->count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(b->sorted.size()));
    ++calls;
    vertices_ += static_cast<long>(b->mesh->count) * static_cast<long>(b->sorted.size());
  }

  if (!shadows_.empty()) {
    // After everything solid: the depth test hides a shadow wherever a car or a wall stands in front of it,
    // and with depth writes off the shadows of two cars side by side simply darken their overlap.
    const Program& plain = programs_[0];
    glUseProgram(plain.id);
    glUniform1f(plain.shadow, 1.0f);
    BeginDarkening(nearHalf_);
    glFrontFace(GL_CW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadows_.size() * sizeof(Instance)), shadows_.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(shadowVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, shadowCount_, static_cast<GLsizei>(shadows_.size()));
    ++calls;
    vertices_ += static_cast<long>(shadowCount_) * static_cast<long>(shadows_.size());
    EndDarkening();
    glUniform1f(plain.shadow, 0.0f);
  }
  if (!sunDecals_.empty()) {
    const Program& decal = programs_[kSunShadows];
    glUseProgram(decal.id);
    glUniform1f(decal.shadow, 2.0f);
    BeginDarkening(nearHalf_);
    glDisable(GL_CULL_FACE);
    // Where decals overlap, the ground is darkened once: each pixel takes this frame's mark on its first decal
    // and refuses the rest. The mark changes every frame, so last frame's are no hindrance.
    if (stencilBits_ >= 8) {
      // Once round all 255 marks, old ones would match again: the stencil starts over from nothing.
      if (stencilRef_ == 255) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        stencilRef_ = 0;
      }
      ++stencilRef_;
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_NOTEQUAL, stencilRef_, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sunDecals_.size() * sizeof(Instance)), sunDecals_.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(shadowVao_);
    glDrawArraysInstanced(GL_TRIANGLES, shadowCount_, 6, static_cast<GLsizei>(sunDecals_.size()));
    ++calls;
    vertices_ += 6 * static_cast<long>(sunDecals_.size());
    glDisable(GL_STENCIL_TEST);
    EndDarkening();
    glUniform1f(decal.shadow, 0.0f);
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

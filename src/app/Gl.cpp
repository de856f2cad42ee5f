/*
 * Builds shader programs and the matrices fed to them, for desktop GL or OpenGL ES. One file-wide
 * flag records which kind the context is; shader compilation and the depth calls read it, so it
 * has to be set before either is used. The matrices are plain arithmetic and need no context.
 */
#include "app/Gl.h"

#include <vector>

namespace g22::app {

namespace {

bool gles = false;

constexpr const char* kDesktopVersion = "#version 330 core";
// highp in both stages: the scene's world positions and the UI's pixel coordinates need more than mediump's
// 10 bits, and every ES 3.0 device has highp in fragment shaders.
constexpr const char* kEsPrologue =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2D;\nprecision highp sampler2DShadow;";

// Returns 0 on failure, with the shader already deleted, so the caller has nothing to free. The
// log is cut to fit the buffer.
GLuint Compile(GLenum kind, const char* text, std::string* error) {
  std::string full = ShaderForContext(text, gles);
  const char* source = full.c_str();
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

void SetGlesContext(bool on) { gles = on; }
bool IsGlesContext() { return gles; }

std::string ShaderForContext(const char* source, bool es) {
  std::string s = source;
  // Only a source that starts with the exact version line is changed; even a newline before it
  // leaves the text as it was.
  if (es && s.rfind(kDesktopVersion, 0) == 0) s.replace(0, std::string(kDesktopVersion).size(), kEsPrologue);
  return s;
}

void GlDepthRange(float nearZ, float farZ) {
#ifdef G22_GLES_ONLY
  glDepthRangef(nearZ, farZ);
#else
  if (gles)
    glDepthRangef(nearZ, farZ);
  else
    glDepthRange(nearZ, farZ);
#endif
}

void GlClearDepth(float depth) {
#ifdef G22_GLES_ONLY
  glClearDepthf(depth);
#else
  if (gles)
    glClearDepthf(depth);
  else
    glClearDepth(depth);
#endif
}

GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (vs == 0) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here and go when the program does, so deleting
  // the program also frees them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

Mat4 Mat4::Identity() {
  Mat4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

Mat4 Mat4::Trs(Vec3 t, Quat q, Vec3 s) {
  Vec3 ax = q * Vec3{1, 0, 0} * s.x, ay = q * Vec3{0, 1, 0} * s.y, az = q * Vec3{0, 0, 1} * s.z;
  Mat4 r;
  // Each row of four numbers here is a column: scale applies first, then rotation, then
  // translation.
  r.m = {ax.x, ax.y, ax.z, 0, ay.x, ay.y, ay.z, 0, az.x, az.y, az.z, 0, t.x, t.y, t.z, 1};
  return r;
}

Mat4 Mat4::Perspective(float fovDeg, float aspect, float n, float f) {
  float c = 1.0f / std::tan(fovDeg * kDeg2Rad * 0.5f);
  Mat4 r;
  r.m[0] = c / aspect;
  r.m[5] = c;
  // Depth maps to -1 at n and 1 at f after the divide by w, which m[11] sets to z. With n = 1 and
  // f = 3, z = 3 gives (2 * 3 - 3) / 3 = 1. Equal n and f would divide by zero.
  r.m[10] = (f + n) / (f - n);
  r.m[11] = 1;
  r.m[14] = -2 * f * n / (f - n);
  return r;
}

Mat4 Mat4::View(Vec3 p, Quat q) {
  Quat inv = q.Inverse();
  Vec3 ax = inv * Vec3{1, 0, 0}, ay = inv * Vec3{0, 1, 0}, az = inv * Vec3{0, 0, 1};
  // The inverse of moving by p and then turning by q, so the camera lands at the origin.
  Vec3 t = inv * (-p);
  Mat4 r;
  r.m = {ax.x, ax.y, ax.z, 0, ay.x, ay.y, ay.z, 0, az.x, az.y, az.z, 0, t.x, t.y, t.z, 1};
  return r;
}

Mat4 Mat4::Ortho(float l, float rgt, float b, float t) {
  Mat4 r = Identity();
  r.m[0] = 2 / (rgt - l);
  r.m[5] = 2 / (t - b);
  r.m[10] = -1;
  r.m[12] = -(rgt + l) / (rgt - l);
  r.m[13] = -(t + b) / (t - b);
  return r;
}

Mat4 Mat4::operator*(const Mat4& b) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      // Column-vector order: in a * b, b acts on the point first.
      for (int k = 0; k < 4; ++k) s += m[k * 4 + rr] * b.m[c * 4 + k];
      r.m[c * 4 + rr] = s;
    }
  return r;
}

}  // namespace g22::app

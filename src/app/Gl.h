// Small OpenGL helpers of the front end: shader programs and column-major 4x4 matrices.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>

#include "engine/Math.h"

namespace g22::app {

// Compiles and links a vertex + fragment program; 0 with the log in `error` on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error);

struct Mat4 {
  std::array<float, 16> m{};  // column-major, as GL reads it
  static Mat4 Identity();
  // Translation, rotation and scale of a scene object.
  static Mat4 Trs(Vec3 t, Quat r, Vec3 s);
  // Left-handed perspective (camera looks along +z), vertical field of view in degrees.
  static Mat4 Perspective(float fovDeg, float aspect, float nearZ, float farZ);
  // World to camera space for a camera at `position` with `rotation`.
  static Mat4 View(Vec3 position, Quat rotation);
  static Mat4 Ortho(float left, float right, float bottom, float top);
  Mat4 operator*(const Mat4& b) const;
};

}  // namespace g22::app

// Small OpenGL helpers of the front end: shader programs and column-major 4x4 matrices.
#pragma once

#include <array>
#include <string>

#include "app/GlApi.h"
#include "engine/Math.h"

namespace g22::app {

// Which GL the current context speaks: desktop 3.3 core, or OpenGL ES 3.0 (the phone's, `r_gles 1` here).
// Set by the front end right after it makes the context.
void SetGlesContext(bool gles);
bool IsGlesContext();

// Compiles and links a vertex + fragment program; 0 with the log in `error` on failure. The sources are
// written for "#version 330 core"; on ES that line becomes ES 3.0's, with the precisions ES wants.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error);
std::string ShaderForContext(const char* source, bool gles);

// The calls whose desktop form ES lacks.
void GlDepthRange(float nearZ, float farZ);
void GlClearDepth(float depth);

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

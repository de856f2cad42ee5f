/*
 * Converts rotations between quaternions, Euler angles and look directions. Euler and EulerAngles
 * must keep the same axis order, since the second takes apart the product that the first builds.
 */
#include "engine/Math.h"

#include <algorithm>

namespace g22 {

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
  Quat qx = AngleAxis(xDeg, {1, 0, 0});
  Quat qy = AngleAxis(yDeg, {0, 1, 0});
  Quat qz = AngleAxis(zDeg, {0, 0, 1});
  return (qy * qx * qz).Normalized();
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f.Length() < 1e-6f) return {};
  Vec3 r = Cross(up, f);
  // Looking straight along the up hint leaves no sideways direction, so the x axis stands in:
  // forward (0,1,0) with the default up gives r = (0,0,1).
  if (r.Length() < 1e-6f) r = Cross(Vec3{1, 0, 0}, f);
  r = r.Normalized();
  Vec3 u = Cross(f, r);
  // Columns of the rotation matrix are r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // The branch picks a large quaternion component to solve first. s is four times that component,
  // about 2 or more, so the divisions stay well away from zero.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

namespace {
float Wrap360(float deg) {
  // fmod keeps the sign, so -90 stays -90 and becomes 270 below. A tiny negative angle would land
  // on 360 itself, which the last test folds to 0.
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f - 1e-4f) d = 0.0f;
  return d;
}
}  // namespace

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): q = qy * qx * qz.
  Quat q = Normalized();
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  // Rounding can push the sine just past 1, where asin returns NaN.
  sinX = std::clamp(sinX, -1.0f, 1.0f);
  float ex, ey, ez;
  // With x near 90 degrees up or down, y and z turn about the same line. The whole turn goes to y
  // and z is reported as 0.
  if (std::fabs(sinX) > 0.9999f) {
    ex = std::copysign(90.0f, sinX);
    ey = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRad2Deg;
    ez = 0.0f;
  } else {
    ex = std::asin(sinX) * kRad2Deg;
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
  }
  return {Wrap360(ex), Wrap360(ey), Wrap360(ez)};
}

}  // namespace g22

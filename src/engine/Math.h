// Small vector, quaternion and colour types shared by every layer (left-handed, y up, degrees at the API).
#pragma once

#include <cmath>

namespace g22 {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // Exact comparison of the fields: results that differ by rounding are unequal, and a NaN is
  // unequal to itself.
  constexpr bool operator==(const Vec3&) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  // A vector too short to have a direction gives zero instead of a division by nearly zero.
  // LookRotation relies on this to detect an unusable forward.
  Vec3 Normalized() const {
    float l = Length();
    return l > 1e-9f ? *this / l : Vec3{};
  }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};

constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters, as swapping the arguments flips the sign. Cross(Right(), Up()) is Forward().
constexpr Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The default value is the identity rotation. q and -q turn a vector the same way, yet operator==
// tells them apart.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr bool operator==(const Quat&) const = default;

  // Uses half the angle, because rotating a vector applies the quaternion twice. 90 degrees about
  // y gives y = w = 0.7071, which turns +z into +x.
  static Quat AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.Normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // Rotation order z, then x, then y (about world axes), the convention of the engine the game was made for.
  static Quat Euler(float xDeg, float yDeg, float zDeg);
  static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
  // Rotation whose forward (+z) looks along `forward` with `up` as the up hint.
  static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());

  // The product applies b first and then this rotation, so the operands can't be swapped freely.
  Quat operator*(Quat b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  // Gives the same result as q * v * inverse(q) with two cross products. It holds for unit
  // quaternions only; another length would also distort the vector.
  Vec3 operator*(Vec3 v) const {
    Vec3 q{x, y, z};
    Vec3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
  }
  // Negating the vector part inverts a unit quaternion only, so normalize first if the length may
  // have drifted.
  Quat Inverse() const { return {-x, -y, -z, w}; }
  // Unlike Vec3, a length near zero falls back to the identity, so the result is still a usable
  // rotation.
  Quat Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 1e-9f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  // Euler angles in degrees, each in [0, 360).
  Vec3 EulerAngles() const;
};

// Alpha defaults to 1, so a colour given as three numbers is opaque.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Yellow() { return {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// t is not clamped in either Lerp: going from 0 to 10 with t = 1.5 gives 15.
inline Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

}  // namespace g22

/*
 * Provides small float vectors as plain values, with their arithmetic inline so that much of it
 * can run at compile time. Code that needs a direction goes through normalized(), which answers
 * zero for a vector too short to have one, so callers can test against zero() instead of looking
 * for NaN. The angle functions and the stream output are defined in the .cpp file.
 */
#pragma once

#include <cmath>
#include <ostream>

namespace pc {

// Left-handed, y up, z forward, x right. Metres.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }

  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // The divisor is used unchecked: zero yields infinities or NaN, so test it first as normalized()
  // does.
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3& operator-=(const Vector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  // Exact comparison; use Distance for tolerance.
  constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }
  // There is no range check: an index other than 0 or 1 selects z.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Skips the square root, which is enough for comparing lengths against a squared limit.
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Unit vector, or zero for a vector too short to normalise.
  Vector3 normalized() const {
    // The quaternion builders rely on this exact zero to fall back to the identity.
    float m = magnitude();
    return m > 1e-5f ? *this / m : zero();
  }
  // A vector of length 1e-5 or less becomes zero here instead of keeping its value.
  void Normalize() { *this = normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order matters, since swapping the arguments flips the sign. Cross(up, forward) is (1, 0,
  // 0), which is right; LookRotation builds its x axis this way.
  static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
  }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
  }
  static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
  }
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    // The zero test matters when maxDelta is negative: the first test then fails even at the
    // target, and the step below would divide by zero.
    if (m <= maxDelta || m == 0.0f) return target;
    return current + d / m * maxDelta;
  }
  static Vector3 Project(const Vector3& v, const Vector3& normal) {
    // Dividing by the squared length means normal need not be a unit vector: (3, 4, 0) onto (2, 0,
    // 0) gives 6 / 4 = 1.5 times normal, or (3, 0, 0).
    float sq = normal.sqrMagnitude();
    if (sq < 1e-15f) return zero();
    return normal * (Dot(v, normal) / sq);
  }
  // A zero normal leaves v unchanged, because Project then returns zero.
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& normal) { return v - Project(v, normal); }
  static Vector3 Reflect(const Vector3& dir, const Vector3& normal) {
    // Unlike Project, this does not divide by the length, so normal must be a unit vector. (1, -1,
    // 0) off (0, 1, 0) has dot -1 and becomes (1, 1, 0).
    return dir - normal * (2.0f * Dot(normal, dir));
  }
  // Unsigned angle in degrees, 0 when either vector is zero.
  static float Angle(const Vector3& a, const Vector3& b);
  // Signed angle in degrees from a to b around axis (left-handed: positive is clockwise seen from +axis).
  static float SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis);
  // Works per component, so the result may equal neither input: (1, 5, 0) and (2, 3, 0) give (1,
  // 3, 0). Bounds grows its corners this way.
  static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  static Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float sq = v.sqrMagnitude();
    // Comparing squares saves the square root for vectors already short enough.
    if (sq > maxLength * maxLength) return v.normalized() * maxLength;
    return v;
  }
};

constexpr Vector3 operator*(float s, const Vector3& v) {
  return v * s;
}
std::ostream& operator<<(std::ostream& os, const Vector3& v);

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
};

}  // namespace pc

/*
 * Defines a float colour for arithmetic and a byte colour for texels. Color32::From clamps and
 * rounds on the way to bytes, and ToColor divides by 255 on the way back. A round trip therefore
 * loses anything above 1 and detail finer than one 1/255 step.
 */
#pragma once

#include <cstdint>
#include <ostream>

namespace pc {

// Linear RGBA colour, each channel nominally in [0, 1] (emission may go above 1).
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color grey() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }

  // `t` clamped to [0, 1].
  static constexpr Color Lerp(const Color& from, const Color& to, float t) {
    // Stops extrapolation: t = 1.5 acts as 1 and t = -2 acts as 0.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
  }

  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Alpha is scaled along with the colour channels, so white() * 0.5f also has alpha 0.5.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  // Nothing is clamped and alpha adds up too: red() + blue() has alpha 2.
  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  // Exact float comparison, so equal-looking colours reached by different arithmetic may differ.
  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const Color& o) const { return !(*this == o); }
};

// One RGBA8 texel, as stored in a Texture2D.
struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  constexpr bool operator==(const Color32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

  // Channels clamped to [0, 1] and rounded to the nearest step.
  static constexpr Color32 From(const Color& c) {
    auto q = [](float v) {
      v = v < 0 ? 0 : (v > 1 ? 1 : v);
      // The cast truncates, so adding 0.5 rounds to nearest: 0.5 becomes 128. The clamp above
      // keeps the product within a byte's range.
      return static_cast<uint8_t>(v * 255.0f + 0.5f);
    };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
  constexpr Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

inline std::ostream& operator<<(std::ostream& os, const Color& c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace pc

#pragma once

#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/render/Color.h"

namespace pc {

// Primitives recorded by game code for a debug view; the drawing backend draws
// them, the headless one ignores them. [Units: m]
struct DebugLine {
  Vector3 from;
  Vector3 to;
  Color color;
  double expiresAt = 0.0;  // [Units: s] scaled game time
};
struct DebugSphere {
  Vector3 center;
  float radius = 0.0f;
  Color color;
  double expiresAt = 0.0;
};
struct DebugText {
  Vector3 position;
  std::string text;
  Color color;
  double expiresAt = 0.0;
};

// What is to be drawn this frame.
struct DebugDrawList {
  std::vector<DebugLine> lines;
  std::vector<DebugSphere> spheres;
  std::vector<DebugText> texts;

  bool empty() const { return lines.empty() && spheres.empty() && texts.empty(); }
  void Clear();
  // Drops what has been drawn and has no time left at `now`.
  void Prune(double now);
};

// Records debug primitives from anywhere on the main thread. A primitive with
// duration 0 is drawn in the next render pass only; otherwise in every pass
// until `duration` seconds of game time have passed. Calls are dropped while
// no render system exists (no camera yet) or while recording is switched off.
class DebugDraw {
 public:
  static void Line(const Vector3& from, const Vector3& to, const Color& color = Color::white(),
                   float duration = 0.0f);
  static void Ray(const Vector3& from, const Vector3& direction, const Color& color = Color::white(),
                  float duration = 0.0f);
  static void Sphere(const Vector3& center, float radius, const Color& color = Color::white(),
                     float duration = 0.0f);
  static void Text3D(const Vector3& position, std::string text, const Color& color = Color::white(),
                     float duration = 0.0f);

  // On by default.
  static void SetEnabled(bool enabled);
  static bool enabled();

  // The primitives waiting to be drawn; null without a render system.
  static const DebugDrawList* current();
};

}  // namespace pc

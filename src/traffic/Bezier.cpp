/*
 * Evaluates quadratic and cubic curves as weighted sums of their control points and measures them
 * by adding up straight chords between samples. The functions keep no state; the lengths are built
 * on the matching GetPoint overload, so a change to one of those changes the measured lengths as
 * well.
 */
#include "traffic/Bezier.h"

#include "platform/core/Log.h"
#include "platform/math/Mathf.h"

namespace pc {

Vector3 Bezier::GetPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
  t = Mathf::Clamp01(t);
  float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

Vector3 Bezier::GetFirstDerivative(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
  // Outside 0..1 the weights go on linearly: t = 1.5 gives -1 and 3. The cubic overload clamps
  // instead, so the two differ beyond the ends.
  return (p1 - p0) * (2.0f * (1.0f - t)) + (p2 - p1) * (2.0f * t);
}

Vector3 Bezier::GetPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                         float t) {
  t = Mathf::Clamp01(t);
  float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

Vector3 Bezier::GetFirstDerivative(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                   float t) {
  t = Mathf::Clamp01(t);
  float u = 1.0f - t;
  return (p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (p3 - p2) * (3.0f * t * t);
}

float Bezier::GetLength(const Vector3& p0, const Vector3& p1, const Vector3& p2, int Accuracy) {
  if (Accuracy <= 1) {
    Log::Error(kAccuracyError);
    return 0.0f;
  }
  float length = 0.0f;
  Vector3 previous = GetPoint(p0, p1, p2, 0.0f);
  for (int i = 1; i < Accuracy; ++i) {
    // Both casts are needed, as integer division would give 0 for every i below Accuracy. On an
    // evenly spaced straight curve 10 m long, Accuracy 10 adds nine chords of 1 m and gives 9 m.
    Vector3 next = GetPoint(p0, p1, p2, static_cast<float>(i) / static_cast<float>(Accuracy));
    length += Vector3::Distance(previous, next);
    previous = next;
  }
  return length;
}

float Bezier::GetLength(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                        int Accuracy) {
  if (Accuracy <= 1) {
    Log::Error(kAccuracyError);
    return 0.0f;
  }
  float length = 0.0f;
  Vector3 previous = GetPoint(p0, p1, p2, p3, 0.0f);
  for (int i = 1; i < Accuracy; ++i) {
    Vector3 next = GetPoint(p0, p1, p2, p3, static_cast<float>(i) / static_cast<float>(Accuracy));
    length += Vector3::Distance(previous, next);
    previous = next;
  }
  return length;
}

}  // namespace pc

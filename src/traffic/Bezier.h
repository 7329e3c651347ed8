#pragma once

#include "platform/math/Vector3.h"

namespace pc {

// Quadratic and cubic Bezier arithmetic for the lane curves. t is the curve
// parameter, 0 at the first point and 1 at the last.
class Bezier {
 public:
  // u^2 p0 + 2ut p1 + t^2 p2 with u = 1 - t; t is clamped to 0..1.
  static Vector3 GetPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t);
  // 2(1 - t)(p1 - p0) + 2t(p2 - p1); t is NOT clamped.
  static Vector3 GetFirstDerivative(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t);
  // u^3 p0 + 3u^2 t p1 + 3u t^2 p2 + t^3 p3; t is clamped to 0..1.
  static Vector3 GetPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                          float t);
  // 3u^2 (p1 - p0) + 6ut (p2 - p1) + 3t^2 (p3 - p2); t is clamped to 0..1.
  static Vector3 GetFirstDerivative(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                    const Vector3& p3, float t);

  // Sampled length [Units: m]: the curve is evaluated at t = i / Accuracy for
  // i = 0 .. Accuracy - 1 and the straight distances between consecutive samples
  // are summed, so the stretch after t = (Accuracy - 1) / Accuracy is not measured
  // (with Accuracy 10 a lane is measured from t = 0 to t = 0.9). An Accuracy of 1
  // or less logs "GetLength accuracy must be higher than 1!" and gives 0.
  static float GetLength(const Vector3& p0, const Vector3& p1, const Vector3& p2, int Accuracy);
  static float GetLength(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                         int Accuracy);

  static constexpr const char* kAccuracyError = "GetLength accuracy must be higher than 1!";
};

}  // namespace pc

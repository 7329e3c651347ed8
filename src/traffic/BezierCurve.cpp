/*
 * Maps a segment number to the first of its four entries in Points and hands those to the cubic
 * functions of Bezier. The public segment operations pass through CheckSegment first, because
 * SegmentVelocity indexes the list without a test of its own.
 */
#include "traffic/BezierCurve.h"

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "traffic/Bezier.h"

namespace pc {

namespace {
// Compared with a squared length, so a vector counts as zero when shorter than 1e-5.
constexpr float kZeroSqrDistance = 1e-10f;
bool IsZero(const Vector3& v) {
  return v.sqrMagnitude() < kZeroSqrDistance;
}
}  // namespace

BezierCurve::BezierCurve() = default;

Vector3 BezierCurve::GetPointPos(int i) const {
  return i >= 0 && i < static_cast<int>(Points.size()) ? Points[static_cast<size_t>(i)] : Vector3::zero();
}

bool BezierCurve::IsTeleportPoint(int StartingPoint) const {
  int k = 3 * StartingPoint;
  if (k < 3) return false;
  // Only the two inner points have to exist here, not the segment's end point as in HasSegment.
  // With six points, segment 1 (k = 3) is still tested.
  if (k + 2 >= static_cast<int>(Points.size())) return false;
  return IsZero(Points[static_cast<size_t>(k + 1)]) && IsZero(Points[static_cast<size_t>(k + 2)]);
}

bool BezierCurve::HasSegment(int StartingPoint) const {
  // Seven points hold segments 0 and 1, since 3 * 1 + 3 = 6 is the last index. Casting before the
  // subtraction turns an empty list into -1 instead of a huge unsigned number.
  return StartingPoint >= 0 && 3 * StartingPoint + 3 <= static_cast<int>(Points.size()) - 1;
}

bool BezierCurve::CheckSegment(int StartingPoint) const {
  if (HasSegment(StartingPoint)) return true;
  Log::Error(kInvalidPointError);
  return false;
}

Vector3 BezierCurve::GetPoint(float t, int StartingPoint, bool InWorldSpace) const {
  if (!CheckSegment(StartingPoint)) return Vector3::zero();
  size_t k = static_cast<size_t>(3 * StartingPoint);
  Vector3 p = Bezier::GetPoint(Points[k], Points[k + 1], Points[k + 2], Points[k + 3], t);
  // Only the node's position is added; its rotation and scale do not affect the result.
  return InWorldSpace ? p + node().position() : p;
}

float BezierCurve::GetLength(int StartingPoint, int Accuracy) const {
  if (!CheckSegment(StartingPoint)) return 0.0f;
  size_t k = static_cast<size_t>(3 * StartingPoint);
  return Bezier::GetLength(Points[k], Points[k + 1], Points[k + 2], Points[k + 3], Accuracy);
}

Vector3 BezierCurve::SegmentVelocity(float t, int StartingPoint) const {
  size_t k = static_cast<size_t>(3 * StartingPoint);
  return Bezier::GetFirstDerivative(Points[k], Points[k + 1], Points[k + 2], Points[k + 3], t);
}

Vector3 BezierCurve::GetVelocity(float t, int StartingPoint) const {
  if (!CheckSegment(StartingPoint)) return Vector3::zero();
  return SegmentVelocity(t, StartingPoint);
}

Quaternion BezierCurve::GetDirection(float t, int StartingPoint) const {
  if (!CheckSegment(StartingPoint)) return Quaternion::identity();
  // Goes past GetVelocity so that the segment is checked, and a failure logged, only once.
  Vector3 v = SegmentVelocity(t, StartingPoint).normalized();
  return v == Vector3::zero() ? Quaternion::identity() : Quaternion::LookRotation(v, Vector3::up());
}

}  // namespace pc

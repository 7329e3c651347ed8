/*
 * Turns a lane's end points and up to two control points into cached values. Bake snaps the points
 * first and then measures, so length and orientations belong to the stored points.
 */
#include "citygen/LaneBaker.h"

#include <cmath>

#include "traffic/Bezier.h"

namespace pc {

Vector3 LaneBaker::Snap(const Vector3& v) {
  return {std::round(v.x * kGrid) / kGrid, std::round(v.y * kGrid) / kGrid, std::round(v.z * kGrid) / kGrid};
}

float LaneBaker::Length(const BakedLane& lane) {
  const auto& p = lane.CachedPoints;
  if (lane.ControlPointCount >= 2) return Bezier::GetLength(p[0], p[1], p[2], p[3], kAccuracy);
  if (lane.ControlPointCount == 1) return Bezier::GetLength(p[0], p[1], p[3], kAccuracy);
  return Vector3::Distance(p[0], p[3]);
}

Quaternion LaneBaker::Direction(const BakedLane& lane, float t) {
  const auto& p = lane.CachedPoints;
  Vector3 v;
  if (lane.ControlPointCount >= 2)
    v = Bezier::GetFirstDerivative(p[0], p[1], p[2], p[3], t);
  else if (lane.ControlPointCount == 1)
    v = Bezier::GetFirstDerivative(p[0], p[1], p[3], t);
  else
    v = p[3] - p[0];
  v = v.normalized();
  // The derivative vanishes where a control point coincides with its end point. The chord then
  // gives the heading, and a lane of no length gets identity.
  if (v == Vector3::zero()) v = (p[3] - p[0]).normalized();
  if (v == Vector3::zero()) return Quaternion::identity();
  return Quaternion::LookRotation(v, Vector3::up());
}

void LaneBaker::Bake(BakedLane& lane) {
  for (auto& point : lane.CachedPoints) point = Snap(point);
  // Clears the middle slots that are not in use: both for a straight lane, slot 2 for one control
  // point.
  for (int i = lane.ControlPointCount + 1; i < 3; ++i)
    lane.CachedPoints[static_cast<size_t>(i)] = Vector3::zero();
  lane.CachedLength = Length(lane);
  for (int i = 0; i < 6; ++i)
    lane.CachedDir[static_cast<size_t>(i)] = Direction(lane, static_cast<float>(i) * 0.2f);
}

}  // namespace pc

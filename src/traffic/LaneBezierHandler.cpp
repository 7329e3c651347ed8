/*
 * Answers position, velocity and length queries from a copy of the lane's points, while the
 * authoring methods move the scene nodes behind that copy. The size of BezierPoints decides at
 * each query whether the lane is straight, quadratic or cubic. UpdateCachedPoints is the step that
 * brings node positions into the copy; it leaves CachedLength and CachedDir as they were.
 */
#include "traffic/LaneBezierHandler.h"

#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Physics.h"
#include "traffic/Bezier.h"

namespace pc {

LaneBezierHandler::LaneBezierHandler() = default;

void LaneBezierHandler::Awake() {
  if (IsStartPoint && EndPoint) UpdateCachedPoints();
}

void LaneBezierHandler::UpdateCachedPoints() {
  if (!IsStartPoint || !EndPoint) return;
  CachedPoints[0] = node().position();
  CachedPoints[1] =
      ControlPointCount() >= 1 && BezierPoints[0] ? BezierPoints[0]->node().position() : Vector3::zero();
  CachedPoints[2] =
      ControlPointCount() >= 2 && BezierPoints[1] ? BezierPoints[1]->node().position() : Vector3::zero();
  CachedPoints[3] = EndPoint->node().position();
}

Vector3 LaneBezierHandler::GetPoint(int i) const {
  return i >= 0 && i < 4 ? CachedPoints[static_cast<size_t>(i)] : Vector3::zero();
}

void LaneBezierHandler::SetPoint(int i, const Vector3& NewPos) {
  SceneObject* target = nullptr;
  switch (i) {
    case 0:
      target = &owner();
      break;
    case 1:
      target = ControlPointCount() >= 1 ? BezierPoints[0].get() : nullptr;
      break;
    case 2:
      target = ControlPointCount() >= 2 ? BezierPoints[1].get() : nullptr;
      break;
    case 3:
      target = EndPoint.get();
      break;
    default:
      break;
  }
  if (target) target->node().SetPosition(NewPos);
  UpdateCachedPoints();
}

Vector3 LaneBezierHandler::GetPosition(float t, bool UseBezierCurve) const {
  const auto& p = CachedPoints;
  if (t == 0.0f) return p[0];
  if (t == 1.0f) return p[3];
  if (UseBezierCurve && ControlPointCount() >= 2) return Bezier::GetPoint(p[0], p[1], p[2], p[3], t);
  // With one control point the curve ends at p[3]; p[2] is an unused entry and must not enter the
  // sum.
  if (UseBezierCurve && ControlPointCount() == 1) return Bezier::GetPoint(p[0], p[1], p[3], t);
  return p[0] + (p[3] - p[0]) * t;
}

float LaneBezierHandler::GetLength(int Accuracy, bool ForceRegen) {
  // The stored value is returned whatever Accuracy is asked for, and moving points does not reset
  // it, so a changed lane needs ForceRegen. A lane of length 0 is measured again on each call.
  if (CachedLength > 0.0f && !ForceRegen) return CachedLength;
  const auto& p = CachedPoints;
  if (ControlPointCount() >= 2)
    CachedLength = Bezier::GetLength(p[0], p[1], p[2], p[3], Accuracy);
  else if (ControlPointCount() == 1)
    CachedLength = Bezier::GetLength(p[0], p[1], p[3], Accuracy);
  else
    CachedLength = Vector3::Distance(p[0], p[3]);
  return CachedLength;
}

Vector3 LaneBezierHandler::GetVelocity(float t) const {
  const auto& p = CachedPoints;
  if (ControlPointCount() >= 2) return Bezier::GetFirstDerivative(p[0], p[1], p[2], p[3], t);
  if (ControlPointCount() == 1) return Bezier::GetFirstDerivative(p[0], p[1], p[3], t);
  return p[3] - p[0];
}

Quaternion LaneBezierHandler::GetDirection(float t) const {
  // For example t = 0.55 gives 2.75 and index 3 (the orientation at 0.6), while t = 0.5 gives 2.5
  // and index 2 (the one at 0.4).
  int index = Mathf::RoundToInt(Mathf::Clamp01(t) * 5.0f);
  return CachedDir[static_cast<size_t>(Mathf::Clamp(index, 0, 5))];
}

void LaneBezierHandler::AddBezierPoint() {
  int n = ControlPointCount();
  // Taken before the list grows, so the point lies on the old shape: at t = 0.333 for the first
  // and 0.666 for the second. Afterwards the count already selects the new shape while the cache
  // still holds the old points, so UpdateCachedPoints has to run before positions are read.
  Vector3 at = GetPosition(static_cast<float>(n + 1) * 0.333f, true);
  SceneObject& point = owner().scene()->CreateObject("Bezier " + std::to_string(n), &node());
  point.node().SetPosition(at);
  BezierPoints.emplace_back(point);
}

void LaneBezierHandler::RemoveBezierPoint(int PointID) {
  if (PointID < 0 || PointID >= ControlPointCount()) return;
  // Copied before the erase, which drops the list's own reference.
  Ref<SceneObject> point = BezierPoints[static_cast<size_t>(PointID)];
  BezierPoints.erase(BezierPoints.begin() + PointID);
  if (point) {
    point->node().SetParent(nullptr, true);
    Destroy(*point);
  }
}

void LaneBezierHandler::SwapStartAndEndPositions() {
  if (!EndPoint) return;
  SceneNode& start = node();
  SceneNode& end = EndPoint->node();
  // The end and control points are detached first, as children would move along with the start
  // node and lose their world positions.
  end.SetParent(nullptr, true);
  for (auto& point : BezierPoints)
    if (point) point->node().SetParent(nullptr, true);
  // Saved because the next line overwrites the start position that the end point needs.
  Vector3 startPos = start.position();
  start.SetPosition(end.position());
  end.SetPosition(startPos);
  end.SetParent(&start, true);
  for (auto& point : BezierPoints)
    if (point) point->node().SetParent(&start, true);
}

void LaneBezierHandler::SnapPointsToRoadSurface() {
  unsigned roadMask = Layers::GetMask({"Road"});
  // The start goes first because its children move with it. Snapped last, it would shift points
  // that already lie on the road.
  SnapToRoad(owner(), roadMask);
  if (EndPoint) SnapToRoad(*EndPoint, roadMask);
  if (ControlPointCount() >= 2 && BezierPoints[1]) SnapToRoad(*BezierPoints[1], roadMask);
  if (ControlPointCount() >= 1 && BezierPoints[0]) SnapToRoad(*BezierPoints[0], roadMask);
}

void LaneBezierHandler::SnapToRoad(SceneObject& point, unsigned roadMask) {
  RaycastHit hit{};
  // The lift lets a point sunk up to 10 m below the road still find it; the ray then reaches 990 m
  // below the point. On a miss the point stays where it is.
  Vector3 origin = point.node().position() + Vector3::up() * kSnapRayLift;
  if (Physics::Raycast(origin, Vector3::down(), hit, kSnapRayLength, roadMask)) {
    point.node().SetPosition(hit.point);
    Log::Info(point.name() + kSnappedSuffix);
  } else {
    Log::Error(kSnapMissPrefix + point.name() + kSnapMissSuffix);
  }
}

}  // namespace pc

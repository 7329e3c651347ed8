#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;

// The curve of one lane, on the lane's start node. A lane has four points: P0 is
// this component's own node, P3 the node of EndPoint, P1 and P2 the first two
// control points. Zero control points make a straight lane, one a quadratic
// curve (P0, P1, P3), two or more a cubic one (entries after the second are
// ignored). Positions and lengths come from the four cached points, directions
// from the six cached orientations that the map carries; nothing here walks the
// scene nodes while the game runs.
//
// Scene nodes are held through their objects (Ref<SceneObject>), so a point
// whose object has been destroyed reads as absent instead of dangling.
class LaneBezierHandler : public Component {
 public:
  LaneBezierHandler();

  // The lane's end point, P3 (a child of the start node in a baked map).
  Ref<SceneObject> EndPoint;
  // This component is the start of a lane; only start points fill their cache.
  bool IsStartPoint = false;
  // Control points, children of the start node.
  std::vector<Ref<SceneObject>> BezierPoints;
  // Authoring data: the start nodes of the lanes that follow this one. The game
  // follows the lane records' joints instead.
  std::vector<Ref<SceneObject>> JointLanes;
  // Authoring flags; the game reads the lane records' flags of the same names.
  bool IsIntersection = false;
  bool WaitForClearIntersection = false;
  bool DontWaitForThisLane = false;
  // [Units: m] Length as measured by GetLength; 0 or less means not measured yet.
  float CachedLength = 0.0f;
  // P0..P3 in world coordinates.
  std::array<Vector3, 4> CachedPoints{};
  // The lane's orientation (looking along the lane, world up) at t = 0, 0.2, 0.4,
  // 0.6, 0.8 and 1.0. Baked with the map; never computed while the game runs.
  std::array<Quaternion, 6> CachedDir{};

  // A start point with an end point refreshes its cache when it wakes.
  void Awake() override;

  // Rewrites CachedPoints from the nodes (an absent control point reads as the
  // origin). Does nothing unless IsStartPoint is set and EndPoint exists.
  void UpdateCachedPoints();
  // CachedPoints[i], i from 0 to 3 (any other i gives the origin).
  Vector3 GetPoint(int i) const;
  // Moves point i (0 start, 1 and 2 the control points, 3 the end) to the world
  // position NewPos, then refreshes the cache. Any other i moves nothing.
  void SetPoint(int i, const Vector3& NewPos);

  // The lane's point at curve parameter t. t = 0 and t = 1 give the cached end
  // points exactly. With UseBezierCurve the curve of the current shape is used
  // (t clamped); without it, or on a straight lane, the chord P0 + (P3 - P0) t,
  // which is NOT clamped and runs on beyond the lane's ends.
  Vector3 GetPosition(float t, bool UseBezierCurve) const;
  // [Units: m] The lane's length, measured once (see Bezier::GetLength; straight
  // lanes measure the exact distance) and then served from CachedLength unless
  // ForceRegen is set. The traffic asks with Accuracy 10.
  float GetLength(int Accuracy, bool ForceRegen);
  // Derivative of the lane curve at t (P3 - P0 on a straight lane).
  Vector3 GetVelocity(float t) const;
  // One of the six cached orientations: t clamped to 0..1, times 5, rounded to the
  // nearest index with halves going to the even one. No interpolation.
  Quaternion GetDirection(float t) const;

  // Authoring: a new control point named "Bezier <n>", placed on the current curve
  // at t = (n + 1) * 0.333 and made a child of the start node.
  void AddBezierPoint();
  // Authoring: removes control point PointID (the others keep their order) and
  // destroys its object. The engine destroys at the end of the frame; the point is
  // detached from the lane at once, so nothing of the lane sees it meanwhile.
  void RemoveBezierPoint(int PointID);
  // Authoring: swaps the world positions of the start node and the end point; the
  // control points keep their world positions and order. The cache is not refreshed.
  void SwapStartAndEndPositions();
  // Authoring: drops the start, the end and the control points (second, then
  // first) onto the surface of layer "Road" below each of them, logging a line per
  // point. The cache is not refreshed.
  void SnapPointsToRoadSurface();

  // [Units: m] Ray of the snapping: from this far above each point, at most
  // kSnapRayLength long.
  static constexpr float kSnapRayLift = 10.0f;
  static constexpr float kSnapRayLength = 1000.0f;
  static constexpr const char* kSnappedSuffix = " snapped to road surface!";
  static constexpr const char* kSnapMissPrefix = "Could not find any valid surfaces below ";
  static constexpr const char* kSnapMissSuffix = " to snap to!";

 private:
  int ControlPointCount() const { return static_cast<int>(BezierPoints.size()); }
  void SnapToRoad(SceneObject& point, unsigned roadMask);
};

}  // namespace pc

#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

// A chain of cubic segments, authored relative to the component's node. Segment k
// (its starting point k) uses Points[3k] .. Points[3k + 3]; neighbouring segments
// share their end points. A segment whose two inner points are both the origin is
// a teleport: a jump between its end points. Not used while the game runs.
class BezierCurve : public Component {
 public:
  BezierCurve();

  std::vector<Vector3> Points;
  // Authoring switch while points are inserted in the middle of the list.
  bool ScriptDisabled = false;
  bool IsPlayerPath = false;
  // Authoring display settings.
  int32_t DisplayMargin = 5;
  int32_t DisplayCenter = 5;
  bool DrawLinkLines = false;
  float OpacityOfHidden = 0.25f;

  // Points[i] (the origin for an index outside the list).
  Vector3 GetPointPos(int i) const;
  // False for the first segment; otherwise true when both inner points of the
  // segment are the origin (squared distance below 1e-10). A segment past the end
  // of the list is no teleport.
  bool IsTeleportPoint(int StartingPoint) const;

  // The four segment operations check that the segment exists
  // (3 * StartingPoint + 3 <= number of points - 1); otherwise they log
  // "Invalid wanted point, there isn't enough points available!" and give the
  // origin, 0 or the identity rotation.
  // Cubic point of the segment at t (clamped), plus the node's world position when InWorldSpace.
  Vector3 GetPoint(float t, int StartingPoint, bool InWorldSpace) const;
  // [Units: m] Sampled cubic length of the segment (see Bezier::GetLength).
  float GetLength(int StartingPoint, int Accuracy) const;
  Vector3 GetVelocity(float t, int StartingPoint) const;
  // The rotation looking along the velocity with world up; the identity where the
  // velocity is zero.
  Quaternion GetDirection(float t, int StartingPoint) const;

  static constexpr const char* kInvalidPointError =
      "Invalid wanted point, there isn't enough points available!";

 private:
  bool HasSegment(int StartingPoint) const;
  bool CheckSegment(int StartingPoint) const;
  Vector3 SegmentVelocity(float t, int StartingPoint) const;
};

}  // namespace pc

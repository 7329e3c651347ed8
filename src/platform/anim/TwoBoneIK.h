#pragma once

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneNode;

// An arm or a leg as three joints: the shoulder (hip), the elbow (knee) and the
// wrist (ankle). `lower` is a child of `upper` and `end` a child of `lower`, so
// turning a joint carries everything below it.
struct IKChain {
  SceneNode* upper = nullptr;
  SceneNode* lower = nullptr;
  SceneNode* end = nullptr;
};

// Analytic two-bone IK: turns the upper and lower joints of a chain so that its
// end reaches a point, keeping the segment lengths. The elbow (knee) bends
// toward `bendHint` (a world direction), so an arm bends the way it bent before
// the solve when the hint is the chain's current bend. A point out of reach is
// reached as far as the straightened limb allows, along the line to it; a point
// closer to the shoulder than the two segments can fold is pushed out to the
// nearest pose the limb can take. Main thread only.
class TwoBoneIK {
 public:
  // Moves the chain so its end lies at `target` (world space). Returns false and
  // leaves the chain as it is when a joint is missing or a segment has no length.
  static bool Solve(const IKChain& chain, const Vector3& target, const Vector3& bendHint);

  // Where the middle joint goes for a root at `root`, segment lengths `upperLength`
  // and `lowerLength`, a wanted end at `target` and a bend toward `bendHint`;
  // `reached` is where the end then is. [Units: m]
  static Vector3 MiddleJoint(const Vector3& root, float upperLength, float lowerLength, const Vector3& target,
                             const Vector3& bendHint, Vector3& reached);
};

}  // namespace pc

#pragma once

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "traffic/BakedTrafficMap.h"

namespace pc {

// Bakes what the game reads from a lane instead of computing it: the cached
// length and the six cached orientations. Positions are snapped to a grid of
// 1/64 m first, so a lane's nodes (children of its start node in the scene)
// reproduce the cached points exactly.
class LaneBaker {
 public:
  // The accuracy the traffic measures lanes with.
  static constexpr int kAccuracy = 10;
  static constexpr float kGrid = 64.0f;

  static Vector3 Snap(const Vector3& v);
  // CachedLength the way the lane curve measures it with accuracy 10 (a curve up
  // to t = 0.9, a straight lane end to end), and CachedDir looking along the
  // curve with world up at t = 0, 0.2, ..., 1.
  static void Bake(BakedLane& lane);
  static float Length(const BakedLane& lane);
  static Quaternion Direction(const BakedLane& lane, float t);
};

}  // namespace pc

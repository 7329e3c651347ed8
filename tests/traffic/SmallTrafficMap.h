#pragma once

#include "platform/math/Quaternion.h"
#include "traffic/BakedTrafficMap.h"

namespace pc::test {

// A two-road network with a straight, a quadratic and a cubic lane, a dead end
// and a loop. Lane points lie on the map tool's 1/64 m grid, as in a baked city;
// other floats are awkward in decimal (1/3) so a round trip that loses a bit shows.
inline BakedTrafficMap SmallTrafficMap() {
  BakedTrafficMap traffic;
  BakedRoad main;
  main.name = "Main northbound";
  main.surface = 0;
  BakedLane kerb;
  kerb.name = "Main lane 1";
  kerb.RoadID = 0;
  kerb.CachedPoints = {Vector3{0, 0, 0}, Vector3{}, Vector3{}, Vector3{0, 0, 50}};
  kerb.CachedLength = 50.0f;
  kerb.JointLanes = {{1, 0}};
  BakedLane inner = kerb;
  inner.name = "Main lane 2";
  inner.CachedPoints = {Vector3{3.5f, 0, 0}, Vector3{}, Vector3{}, Vector3{3.5f, 0, 50}};
  inner.JointLanes = {{1, 0}, {1, 1}};
  main.Lanes = {kerb, inner};

  BakedRoad turn;
  turn.name = "Corner";
  turn.IntersectionID = 0;
  turn.surface = 0;
  BakedLane right;
  right.name = "Corner right";
  right.RoadID = 1;
  right.ControlPointCount = 1;
  right.CachedPoints = {Vector3{0, 0, 50}, Vector3{0, 0, 60}, Vector3{}, Vector3{10, 0, 60}};
  right.CachedLength = 1.0f / 3.0f;
  right.IsIntersection = true;
  right.DontWaitForThisLane = true;
  for (int i = 0; i < 6; ++i)
    right.CachedDir[static_cast<size_t>(i)] = Quaternion::Euler(0, 18.0f * static_cast<float>(i), 0);
  BakedLane loop;
  loop.name = "Corner loop";
  loop.RoadID = 1;
  loop.ControlPointCount = 2;
  loop.CachedPoints = {Vector3{3.5f, 0, 50}, Vector3{3.5f, 0, 70}, Vector3{0.125f, 0, -20}, Vector3{0, 0, 0}};
  loop.CachedLength = 123.456f;
  loop.IsIntersection = true;
  loop.WaitForClearIntersection = true;
  loop.JointLanes = {{0, 0}};
  turn.Lanes = {right, loop};
  traffic.RoadData = {main, turn};
  return traffic;
}

}  // namespace pc::test

#pragma once

#include <optional>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshPath.h"

namespace pc {

// The way back to the road of a vehicle knocked off its lane: the waypoints of
// the newest plan and the navigation-mesh leg being driven towards one of them.
struct AICarVehicleData {
  // The current leg towards waypoint CurPathId; empty when the next tick is to
  // compute a new one.
  std::optional<NavMeshPath> Path;
  // Waypoints of the newest published plan.
  std::vector<Vector3> GeneratedPath;
  // Index of the current waypoint in GeneratedPath.
  int CurPathId = 0;
  // Index of the current corner of Path.
  int CornerId = 0;
  // The vehicle is to go back onto its lane at the next tick.
  bool HasReachedDestination = false;
  // GeneratedPath is ready to be followed.
  bool HasPathGenerated = false;
  // [Units: m] A corner counts as reached within this distance.
  float DistanceToReachWaypoint = 15.0f;
};

}  // namespace pc

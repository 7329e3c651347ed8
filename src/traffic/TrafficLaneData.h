#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"
#include "traffic/AIVehicleLaneData.h"
#include "traffic/JointLaneData.h"
#include "traffic/LaneBezierHandler.h"

namespace pc {

class SceneObject;

// One lane of a road. Every position, direction and length of the lane comes
// from its curve component.
struct TrafficLaneData {
  TrafficLaneData() = default;

  // Markers at the lane's start and end (their objects). Not read while the game runs.
  Ref<SceneObject> StartLane;
  Ref<SceneObject> EndLane;
  // The lane's curve, on the start marker.
  Ref<LaneBezierHandler> Bezier;
  // Length of JointLanes; 0 makes the lane a dead end.
  int32_t JointLaneCount = 0;
  // Index of this lane's road in the map's RoadData.
  int32_t RoadID = 0;
  // Intersection rules (see the lane joins of the traffic manager).
  bool WaitForClearIntersection = false;
  bool DontWaitForThisLane = false;
  // The lanes a vehicle may continue into at this lane's end.
  std::vector<JointLaneData> JointLanes;
  // Length of ActiveAIVehicles.
  int32_t TotalActiveAIVehicles = 0;
  // Cleared when all traffic is despawned; otherwise unused.
  int32_t TotalInactiveAIVehicles = 0;
  // Records of the vehicles on this lane in order of arrival: appended at the
  // end, removed by index.
  std::vector<AIVehicleLaneData> ActiveAIVehicles;
};

}  // namespace pc

// The traffic's invariants, checked on demand and, with ValidateEveryFrame,
// after every per-frame tick.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {
std::string Where(size_t road, size_t lane) {
  return "road " + std::to_string(road) + " lane " + std::to_string(lane);
}
}  // namespace

// Returns the first broken rule as text, or an empty string if none is found or no map is active.
// Stored counts are compared before the records are examined, and totals gathered over all lanes
// are judged last.
std::string TrafficLaneManager::ValidateTraffic() const {
  if (!ActiveMapTrafficData) return {};
  const MapTrafficData& map = *ActiveMapTrafficData;
  if (map.RoadCount != static_cast<int32_t>(map.RoadData.size()))
    return "RoadCount " + std::to_string(map.RoadCount) + " but " + std::to_string(map.RoadData.size()) +
           " roads";

  // While the despawn routine runs, TotalAIVehicles is 0 although vehicles remain.
  const bool checkVehicles = !mDespawning;
  if (checkVehicles && TotalAIVehicles != static_cast<int32_t>(CarObjects.size()))
    return "TotalAIVehicles " + std::to_string(TotalAIVehicles) + " but " +
           std::to_string(CarObjects.size()) + " vehicles";

  // Counts the lane records that name each vehicle. It is indexed by VehicleID, so the range check
  // on the id must come before the increment.
  std::vector<int> recordsPerVehicle(CarObjects.size(), 0);
  int perMode[4] = {0, 0, 0, 0};
  // Allows a speed to pass 1 by the longest time step plus a little rounding: steps of 0.1 and
  // 0.02 give a limit of 1.1001.
  const float speedLimit = 1.0f + std::max(Time::maximumDeltaTime(), Time::fixedDeltaTime()) + 1e-4f;
  for (size_t r = 0; r < map.RoadData.size(); ++r) {
    const TrafficRoadData& road = map.RoadData[r];
    if (road.LaneCount != static_cast<int32_t>(road.Lanes.size()))
      return "road " + std::to_string(r) + ": LaneCount " + std::to_string(road.LaneCount) + " but " +
             std::to_string(road.Lanes.size()) + " lanes";
    for (size_t l = 0; l < road.Lanes.size(); ++l) {
      const TrafficLaneData& lane = road.Lanes[l];
      if (lane.JointLaneCount != static_cast<int32_t>(lane.JointLanes.size()))
        return Where(r, l) + ": JointLaneCount " + std::to_string(lane.JointLaneCount) + " but " +
               std::to_string(lane.JointLanes.size()) + " joints";
      if (lane.TotalActiveAIVehicles != static_cast<int32_t>(lane.ActiveAIVehicles.size()))
        return Where(r, l) + ": TotalActiveAIVehicles " + std::to_string(lane.TotalActiveAIVehicles) +
               " but " + std::to_string(lane.ActiveAIVehicles.size()) + " records";
      // During a despawn the stored counts above are still checked, but the records may name
      // vehicles already destroyed.
      if (!checkVehicles) continue;
      for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) {
        const std::string who = Where(r, l) + ", vehicle " + std::to_string(rec.VehicleID);
        if (rec.VehicleID < 0 || rec.VehicleID >= static_cast<int32_t>(CarObjects.size()))
          return who + ": no such vehicle";
        // Written as a negated range so that NaN is reported too: its comparisons are false, and
        // testing for below 0 or above 1 would let it pass. The speed test does the same.
        if (!(rec.VehicleProgress >= 0.0f && rec.VehicleProgress <= 1.0f))
          return who + ": progress " + std::to_string(rec.VehicleProgress) + " outside 0..1";
        if (!(rec.VehicleSpeed >= 0.0f && rec.VehicleSpeed <= speedLimit))
          return who + ": speed " + std::to_string(rec.VehicleSpeed) + " outside 0..1";
        if (rec.CalculationMode < 0 || rec.CalculationMode > 4)
          return who + ": calculation mode " + std::to_string(rec.CalculationMode);
        // Mode 4 is valid but has no counter, so it is left out of the tally.
        if (rec.CalculationMode < 4) ++perMode[rec.CalculationMode];
        ++recordsPerVehicle[static_cast<size_t>(rec.VehicleID)];
      }
    }
  }
  // The tallies were not filled during a despawn, so the comparisons below would report faults
  // that do not exist.
  if (!checkVehicles) return {};

  for (size_t v = 0; v < CarObjects.size(); ++v) {
    // 0 means that no lane holds the vehicle, 2 that it is listed twice, for example in both its
    // old and its new lane.
    if (recordsPerVehicle[v] != 1)
      return "vehicle " + std::to_string(v) + " has " + std::to_string(recordsPerVehicle[v]) +
             " lane records";
    const VehicleTrafficData& car = CarObjects[v];
    if (!car.LastTargetPosition.IsFinite())
      return "vehicle " + std::to_string(v) + ": target position is not finite";
    // A vehicle whose object is gone is not reported; only an existing one has a pose to check.
    if (const SceneObject* obj = car.VehicleObj.get())
      if (!obj->node().position().IsFinite() || !obj->node().rotation().IsFinite())
        return "vehicle " + std::to_string(v) + ": its pose is not finite";
  }
  // What the last despawn left in a counter is subtracted first: a counter of 7 with 5 left over
  // must match 2 records.
  const int32_t counters[4] = {CalcMode0Count, CalcMode1Count, CalcMode2Count, CalcMode3Count};
  for (int m = 0; m < 4; ++m)
    if (counters[m] - mStaleModeCounts[static_cast<size_t>(m)] != perMode[m])
      return "CalcMode" + std::to_string(m) + "Count " + std::to_string(counters[m]) + " but " +
             std::to_string(perMode[m]) + " records in mode " + std::to_string(m) +
             (mStaleModeCounts[static_cast<size_t>(m)]
                  ? " (plus " + std::to_string(mStaleModeCounts[static_cast<size_t>(m)]) +
                        " left from the last despawn)"
                  : "");
  return {};
}

}  // namespace pc

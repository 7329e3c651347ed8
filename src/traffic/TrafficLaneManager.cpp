/*
 * Registers the first manager to wake, switches vehicles between riding their lane and being off
 * it, and logs each distinct fault text once.
 */
#include "traffic/TrafficLaneManager.h"

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "traffic/AICarHandlerBase.h"

namespace pc {

Ref<TrafficLaneManager> TrafficLaneManager::Instance;

TrafficLaneManager::TrafficLaneManager() = default;

void TrafficLaneManager::Awake() {
  // A later manager still runs the rest of this step and builds its own spark pool.
  if (!Instance) Instance = this;
  CachedGraphicsTier = Graphics::activeTier();
  CreateSparkPool();
}

TrafficLaneManager* AICarHandlerBase::Traffic() {
  return TrafficLaneManager::Instance.get();
}

void TrafficLaneManager::RequestLeaveRoad(VehicleTrafficData& Vehicle) {
  Vehicle.IsOnRoad = false;
  // Knocked off its rails, it no longer crawls for the siren.
  Vehicle.IsYieldingToSiren = false;
}

void TrafficLaneManager::RequestRejoin(VehicleTrafficData& Vehicle) {
  Vehicle.IsOnRoad = true;
}

void TrafficLaneManager::ReportFault(const std::string& text) {
  // insert yields true only for a text not yet in the set.
  if (mReportedFaults.insert(text).second) Log::Error(text);
}

}  // namespace pc

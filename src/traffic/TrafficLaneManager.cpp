#include "traffic/TrafficLaneManager.h"

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"

namespace pc {

Ref<TrafficLaneManager> TrafficLaneManager::Instance;

TrafficLaneManager::TrafficLaneManager() = default;

void TrafficLaneManager::Awake() {
  if (!Instance) Instance = this;
  CachedGraphicsTier = Graphics::activeTier();
}

void TrafficLaneManager::SetActiveMap(int32_t MapID) { (void)MapID; }

void TrafficLaneManager::AddMonitoredTransform(SceneNode* NewTransform) { (void)NewTransform; }

void TrafficLaneManager::RemoveMonitoredTransform(SceneNode* OldTransform) { (void)OldTransform; }

void TrafficLaneManager::SpawnRandomTrafficVehicle(int32_t ForceRoad, int32_t ForceLane) {
  (void)ForceRoad;
  (void)ForceLane;
}

void TrafficLaneManager::DespawnAllTraffic() {}

void TrafficLaneManager::ActivateSparkAt(const Vector3& InPos) { (void)InPos; }

}  // namespace pc

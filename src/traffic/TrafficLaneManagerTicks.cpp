// The manager's two ticks: once per rendered frame and once per physics step.
// Which of them runs the movement step and which places the vehicles is the
// scene's choice (UpdateCalculationsOn, UpdateMovementOn).

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {
// Road ray casts per frame: one fifth of the vehicles in modes 0 to 2, times this.
constexpr double kRaycastShare = 2.0;
constexpr double kLowTierRaycastShare = 1.75;
}  // namespace

// Update and FixedUpdate must ask this before ticking, since TickRoadCount and both ticks use
// ActiveMapTrafficData without a null test of their own.
bool TrafficLaneManager::TicksActive() const {
  return TotalAIVehicles >= 1 && CachedTrafficMonitoredTransformCount >= 1 && CachedActiveMap >= 0 &&
         ActiveMapTrafficData;
}

// Takes the smaller of the stored count and the real size, so the road index stays in range even
// if the two differ.
int TrafficLaneManager::TickRoadCount() const {
  return std::min(ActiveMapTrafficData->RoadCount,
                  static_cast<int32_t>(ActiveMapTrafficData->RoadData.size()));
}

void TrafficLaneManager::Update() {
  // Releases the records kept by DespawnRoutine. It stands outside the TicksActive test because
  // that is false once a despawn has set the total to 0.
  mRetiredCarObjects.clear();
  if (TicksActive()) FrameTick(Time::deltaTime());
  if (ValidateEveryFrame) {
    const std::string fault = ValidateTraffic();
    if (!fault.empty()) Log::Error("Traffic invariant broken: " + fault);
  }
}

void TrafficLaneManager::FrameTick(float DeltaTime) {
  RaycastsThisFrame = 0;
  const double share = CachedGraphicsTier == GraphicsTier::Tier1 ? kLowTierRaycastShare : kRaycastShare;
  // With 20 vehicles in modes 0 to 2 the budget is 20 / 5 * 2 = 8 casts, or 7 on Tier1. Rounding
  // up leaves a single vehicle one cast instead of none.
  MaxRaycastsPerFrame = static_cast<int32_t>(
      std::ceil(static_cast<double>(CalcMode0Count + CalcMode1Count + CalcMode2Count) / 5.0 * share));

  const bool movement = UpdateCalculationsOn == UpdateModes::PerFrame;
  const bool placement = UpdateMovementOn == UpdateModes::PerFrame;
  if (!movement && !placement) return;
  const int roads = TickRoadCount();
  for (int r = 0; r < roads; ++r) {
    TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(r)];
    if (movement) UpdateAIMovement(road, DeltaTime);
    if (placement) PlaceRoad(road);
  }
}

void TrafficLaneManager::FixedUpdate() {
  if (TicksActive()) PhysicsTick(Time::fixedDeltaTime());
}

// Unlike FrameTick, it does not return when both steps belong to the frame tick, because off-road
// vehicles still need their handler's physics update.
void TrafficLaneManager::PhysicsTick(float DeltaTime) {
  const bool movement = UpdateCalculationsOn == UpdateModes::PerPhysicsStep;
  const bool placement = UpdateMovementOn == UpdateModes::PerPhysicsStep;
  const int roads = TickRoadCount();
  for (int r = 0; r < roads; ++r) {
    TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(r)];
    if (movement) UpdateAIMovement(road, DeltaTime);
    const int laneCount = std::min(road.LaneCount, static_cast<int32_t>(road.Lanes.size()));
    for (int li = 0; li < laneCount; ++li) {
      TrafficLaneData& lane = road.Lanes[static_cast<size_t>(li)];
      // By index: an off-road vehicle's physics step may hand it back to its lane.
      for (size_t i = 0; i < lane.ActiveAIVehicles.size(); ++i) {
        const AIVehicleLaneData& rec = lane.ActiveAIVehicles[i];
        // Modes above 2 are neither updated nor placed here. With ShortRoadOptimization the first
        // such record ends the whole lane, so records after it are skipped whatever their mode.
        if (rec.CalculationMode > 2) {
          if (ShortRoadOptimization) break;
          continue;
        }
        VehicleTrafficData* car = VehicleOf(rec);
        if (!car) continue;
        // A vehicle whose body is gone ends this step; the rest wait for the next.
        if (!car->VehicleRigidbody) return;
        AICarHandlerBase* handler = car->CarHandler.get();
        // This call may change the lane's list, so rec is not used after it. The flags are read
        // again below, so a vehicle that has just returned to the road can be placed in the same
        // step.
        if (!car->IsOnRoad && !car->IsAllowedOffRoadMovement && handler)
          handler->TrafficAIPhysicsUpdate(DeltaTime);
        if (placement && handler && !handler->IsDestroyed && (car->IsOnRoad || car->IsAllowedOffRoadMovement))
          PlaceVehicle(*car);
      }
    }
  }
}

void TrafficLaneManager::PlaceRoad(TrafficRoadData& road) {
  const int laneCount = std::min(road.LaneCount, static_cast<int32_t>(road.Lanes.size()));
  for (int li = 0; li < laneCount; ++li) {
    for (const AIVehicleLaneData& rec : road.Lanes[static_cast<size_t>(li)].ActiveAIVehicles) {
      if (rec.CalculationMode > 2) {
        if (ShortRoadOptimization) break;
        continue;
      }
      VehicleTrafficData* car = VehicleOf(rec);
      if (car && (car->IsOnRoad || car->IsAllowedOffRoadMovement)) PlaceVehicle(*car);
    }
  }
}

void TrafficLaneManager::PlaceVehicle(VehicleTrafficData& car) {
  Rigidbody* body = car.VehicleRigidbody.get();
  if (!body) return;
  SceneNode& node = body->node();
  // A copy, so the lane-change offset added below does not build up in LastTargetPosition from one
  // tick to the next.
  Vector3 target = car.LastTargetPosition;
  // The squared limit 1e-10 is a distance of 0.00001: a vehicle sitting at DespawnCarPosition gets
  // no offset, one elsewhere does.
  if ((car.IsAllowedOffRoadMovement || car.IsChangingLane) &&
      (node.position() - DespawnCarPosition).sqrMagnitude() >= 1e-10f)
    target += car.LaneChangePositionOffset;
  node.SetPosition(target);
}

}  // namespace pc

// The way back to the lane: the planner that lays lane points over the
// navigation mesh, a frame at a time, and the follower that drives them and
// hands the vehicle back to the traffic manager.

#include <algorithm>

#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {

namespace {

// The planner's ground casts see every layer but "Ignore Raycast", as default casts do.
constexpr uint32_t kDefaultRaycastLayers = Layers::kAll & ~(1u << 2);

constexpr float kRejoinDelay = 2.0f;  // [Units: s]

// Planner distances. [Units: m]
constexpr float kGroundProbeLift = 5.0f;
constexpr float kGroundProbeRange = 100.0f;
constexpr float kEndpointSampleRadius = 100.0f;
constexpr float kRoadPointSpacing = 20.0f;
constexpr float kRoadRayRange = 50.0f;
constexpr float kRoadPointSampleRadius = 50.0f;
constexpr float kEdgeSampleRadius = 10.0f;
constexpr float kRingRadius = 2.0f;
constexpr float kRingStepDegrees = 30.0f;
constexpr float kRingGroundRange = 50.0f;
constexpr float kOffMeshSampleRadius = 1.0f;
constexpr float kProbeStep = 5.0f;
constexpr int kProbeCount = 4;
constexpr float kProbeSampleRadius = 5.0f;
constexpr float kOtherEdgeMinDistance = 5.0f;
constexpr float kLanePointSampleRadius = 15.0f;
constexpr float kFinalPointLift = 3.0f;
constexpr float kFinalPointRange = 50.0f;
// Where a lane point lies across the mesh from the edge next to the off-mesh ground.
constexpr float kNearLaneFactor = 0.25f;
constexpr float kFarLaneFactor = 0.75f;
// The follower's reach onto the mesh. [Units: m]
constexpr float kFollowerSampleRadius = 150.0f;
// [Units: m] On its last leg a vehicle this close (across the ground) to its lane
// point has driven back and hands itself to the manager, whose placement then
// moves it the last few metres onto the lane.
constexpr float kArrivalDistance = 6.0f;

}  // namespace

// ---------------------------------------------------------------------------
// The way back to the lane

void AICarHandler::StopPlanner() {
  if (!mPlanner.done()) StopRoutine(mPlanner);
  mPlanner = RoutineHandle();
}

Routine AICarHandler::InitialRejoinPathDelay() {
  co_await WaitForSeconds{kRejoinDelay};
  GenerateRejoinPath();
}

void AICarHandler::GenerateRejoinPath() {
  if (!SelfVehicleData) return;
  mPlanner = StartRoutine(GeneratePath(SelfVehicleData->LastTargetPosition));
}

Routine AICarHandler::GeneratePath(Vector3 Destination) {
  RejoinPlanRun& run = mPlan;
  run = RejoinPlanRun{};
  run.Destination = Destination;
  // The city's mesh can be replaced between frames: look it up after every wait.
  NavMesh* nav = NavMesh::active();
  RaycastHit hit;

  // 1. The mesh below the vehicle.
  if (!nav || !Physics::Raycast(node().position() + Vector3::up() * kGroundProbeLift, Vector3::down(), hit,
                                kGroundProbeRange, kDefaultRaycastLayers))
    co_return;
  if (!nav->SamplePosition(hit.point, kEndpointSampleRadius, run.StartPointHitNav)) co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 2. The mesh below the destination.
  nav = NavMesh::active();
  if (!nav || !Physics::Raycast(Destination + Vector3::up() * kGroundProbeLift, Vector3::down(), hit,
                                kGroundProbeRange, kDefaultRaycastLayers))
    co_return;
  if (!nav->SamplePosition(hit.point, kEndpointSampleRadius, run.EndPointHitNav)) co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 3. A mesh path between them.
  nav = NavMesh::active();
  if (!nav ||
      !nav->CalculatePath(run.StartPointHitNav.position, run.EndPointHitNav.position, run.TemporaryPath) ||
      run.TemporaryPath.corners.empty())
    co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 4. Road points along the path, at most 20 m apart, snapped to the road and the mesh.
  const uint32_t roadMask = Layers::GetMask({"Road"});
  run.FinalPaths.clear();
  run.LastPos = run.TemporaryPath.corners[0];
  for (run.i = 1; run.i < static_cast<int>(run.TemporaryPath.corners.size()); ++run.i) {
    const Vector3 corner = run.TemporaryPath.corners[static_cast<size_t>(run.i)];
    run.WantedSplits = Mathf::CeilToInt(Vector3::Distance(run.LastPos, corner) / kRoadPointSpacing);
    run.LastY = RejoinPlanRun::kUnsetHeight;
    for (run.Split = 0; run.Split < run.WantedSplits; ++run.Split) {
      const Vector3 p = run.LastPos + (corner - run.LastPos) * static_cast<float>(run.Split) /
                                          static_cast<float>(run.WantedSplits);
      const float y = Mathf::Approximately(run.LastY, RejoinPlanRun::kUnsetHeight) ? p.y : run.LastY;
      const Vector3 origin(p.x, y, p.z);
      Vector3 point = origin;
      if (Physics::Raycast(origin, Vector3::down(), hit, kRoadRayRange, roadMask) ||
          Physics::Raycast(origin, Vector3::up(), hit, kRoadRayRange, roadMask))
        point = hit.point;
      nav = NavMesh::active();
      NavMeshHit sample;
      if (nav && nav->SamplePosition(point, kRoadPointSampleRadius, sample)) {
        run.FinalPaths.push_back(sample.position);
        run.LastY = sample.position.y;
      } else {
        Log::Error("Failed to SamplePosition D:");
      }
      ++run.Frames;
      co_await NextFrame{};
    }
    run.LastPos = corner;
  }

  // 5. Lane points: a quarter of the way across the mesh from the edge next to the off-mesh ground.
  run.PathTempStorage.clear();
  for (run.i = 0; run.i < static_cast<int>(run.FinalPaths.size()); ++run.i) {
    const Vector3 roadPoint = run.FinalPaths[static_cast<size_t>(run.i)];
    nav = NavMesh::active();
    NavMeshHit edge;
    if (!nav || !nav->FindClosestEdge(roadPoint, edge) ||
        !nav->SamplePosition(edge.position, kEdgeSampleRadius, run.ClosestEdge))
      continue;
    run.OffMeshPositions = Vector3::zero();
    run.WantedSplits = 0;
    run.LastY = 0.0f;
    run.ForwardComparedToPrevious =
        run.PathTempStorage.empty() ? -node().forward()
                                    : (run.PathTempStorage.back() - run.ClosestEdge.position).normalized();

    for (run.Split = 0; run.Split < 360; run.Split += static_cast<int>(kRingStepDegrees)) {
      const Vector3 ringPoint = run.ClosestEdge.position +
                                Quaternion::Euler(0.0f, static_cast<float>(run.Split), 0.0f) *
                                    run.ForwardComparedToPrevious * kRingRadius +
                                Vector3(0.0f, 5.0f, 0.0f);
      if (!Physics::Raycast(ringPoint, Vector3::down(), hit, kRingGroundRange, kDefaultRaycastLayers)) {
        Log::Error("Failed to hit ground alignment raycast!");
      } else {
        nav = NavMesh::active();
        NavMeshHit onMesh;
        if (nav && !nav->SamplePosition(hit.point, kOffMeshSampleRadius, onMesh)) {
          run.OffMeshPositions += hit.point;
          run.LastY += static_cast<float>(run.Split);
          ++run.WantedSplits;
        }
      }
      ++run.Frames;
      co_await NextFrame{};
    }

    if (run.WantedSplits > 0) {
      const Vector3 offMesh = run.OffMeshPositions / static_cast<float>(run.WantedSplits);
      run.MedianAngle = run.LastY / static_cast<float>(run.WantedSplits);
      run.DirToOtherEdge =
          (run.ClosestEdge.position - Vector3(offMesh.x, run.ClosestEdge.position.y, offMesh.z)).normalized();

      run.DiffEdgeFound = false;
      for (run.Split = 1; run.Split <= kProbeCount && !run.DiffEdgeFound; ++run.Split) {
        const Vector3 probe =
            run.ClosestEdge.position + run.DirToOtherEdge * (static_cast<float>(run.Split) * kProbeStep);
        nav = NavMesh::active();
        NavMeshHit probeSample, probeEdge, other;
        if (!nav || !nav->SamplePosition(probe, kProbeSampleRadius, probeSample) ||
            !nav->FindClosestEdge(probeSample.position, probeEdge) ||
            !nav->SamplePosition(probeEdge.position, kEdgeSampleRadius, other))
          continue;
        if (Vector3::Distance(run.ClosestEdge.position, other.position) < kOtherEdgeMinDistance) continue;
        run.DiffEdgeFound = true;
        const float factor = run.MedianAngle < 180.0f ? kNearLaneFactor : kFarLaneFactor;
        const Vector3 lanePoint =
            run.ClosestEdge.position + (other.position - run.ClosestEdge.position) * factor;
        NavMeshHit laneSample;
        if (nav->SamplePosition(lanePoint, kLanePointSampleRadius, laneSample)) {
          run.PathTempStorage.push_back(laneSample.position);
          ++run.Frames;
          co_await NextFrame{};
        }
      }
    }
    ++run.Frames;
    co_await NextFrame{};
    run.ClosestEdge = NavMeshHit{};
    run.OffMeshPositions = Vector3::zero();
    run.ForwardComparedToPrevious = Vector3::zero();
    run.DirToOtherEdge = Vector3::zero();
  }

  // 6. The ground below the destination ends the plan.
  if (Physics::Raycast(Destination + Vector3::up() * kFinalPointLift, Vector3::down(), hit, kFinalPointRange,
                       kDefaultRaycastLayers))
    run.PathTempStorage.push_back(hit.point);
  else
    Log::Error("Failed to raycast final point. Final point not added to path list!");

  // 7. Publish in one step, between two ticks of the follower.
  PathData.GeneratedPath = run.PathTempStorage;
  PathData.HasPathGenerated = true;
  PathData.CurPathId = 0;
  PathData.Path.reset();
  ++mPlansPublished;
  if (SelfVehicleData && !SelfVehicleData->IsOnRoad && !IsDestroyed) GenerateRejoinPath();
}

void AICarHandler::UpdateDestination() {
  PathData.CurPathId += 1;
  PathData.Path.reset();
}

void AICarHandler::UpdateAIInputs(float DeltaTime) {
  AICarVehicleData& data = PathData;
  if (!data.HasPathGenerated) return;

  if (data.HasReachedDestination) {
    if (SelfRigidbody) {
      SelfRigidbody->SetUseGravity(true);
      SelfRigidbody->SetKinematic(true);
    }
    if (TrafficLaneManager* manager = Manager(); manager && SelfVehicleData)
      manager->RequestRejoin(*SelfVehicleData);
    SetHazardsActive(false);
    SetWheelCollidersActive(false);
    data.HasPathGenerated = false;
    // The next collision is accepted at once.
    TimeSinceLastImpact = kImpactCooldown;
    ++mHandBacks;
    return;
  }

  const Vector3 position = node().position();
  if (!data.Path) {
    data.Path.emplace();
    NavMesh* nav = NavMesh::active();
    NavMeshHit start, waypoint;
    if (!nav || !nav->SamplePosition(position, kFollowerSampleRadius, start) ||
        start.position.x == Mathf::Infinity) {
      data.HasReachedDestination = true;
      return;
    }
    // A plan without a waypoint hands the vehicle back like a waypoint off the mesh.
    if (data.CurPathId < 0 || data.CurPathId >= static_cast<int>(data.GeneratedPath.size()) ||
        !nav->SamplePosition(data.GeneratedPath[static_cast<size_t>(data.CurPathId)], kFollowerSampleRadius,
                             waypoint) ||
        waypoint.position.x == Mathf::Infinity) {
      data.HasReachedDestination = true;
      return;
    }
    if (nav->CalculatePath(start.position, waypoint.position, *data.Path))
      data.CornerId = 1;
    else
      data.HasReachedDestination = true;
    return;
  }

  if (data.Path->status != NavMeshPathStatus::PathComplete || data.Path->corners.empty()) return;
  const int lastCorner = static_cast<int>(data.Path->corners.size()) - 1;
  // A leg of one corner (vehicle and waypoint on the same spot) is driven at that corner.
  const Vector3 corner = data.Path->corners[static_cast<size_t>(std::min(data.CornerId, lastCorner))];
  float distance = 0.0f;
  AIInputCalculation(position, corner, distance, DeltaTime);
  if (data.CurPathId == static_cast<int>(data.GeneratedPath.size()) - 1) {
    if (SelfVehicleData) {
      Vector3 toLane = SelfVehicleData->LastTargetPosition - position;
      toLane.y = 0.0f;
      if (toLane.magnitude() <= kArrivalDistance) data.HasReachedDestination = true;
    }
    return;
  }
  if (distance <= data.DistanceToReachWaypoint) {
    data.CornerId += 1;
    if (data.CornerId > lastCorner) UpdateDestination();
  }
}

}  // namespace pc

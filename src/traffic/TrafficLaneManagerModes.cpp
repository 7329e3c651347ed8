// Level of detail and road alignment: which calculation mode a lane record is
// in, what its rigid body looks like in that mode, and how an on-road vehicle is
// turned to the lane and set onto the road surface.

#include <cfloat>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// Squared-distance bands of the modes [Units: m^2], before the tier factor.
constexpr float kMode0Band = 1000.0f;
constexpr float kMode1Band = 20000.0f;
constexpr float kMode2Band = 40000.0f;
// The lowest graphics tier shrinks the bands by this factor.
constexpr float kLowTierBandFactor = 0.333f;

// Seconds until the next distance check, by mode, on and off the rails.
constexpr float kRecheckMode0 = 5.0f;
constexpr float kRecheckMode1 = 0.05f;
constexpr float kRecheckMode2 = 0.2f;
constexpr float kRecheckMode3 = 0.5f;
constexpr float kRecheckOffRoad = 3.0f;

// Road ray: from this far above the wanted position, this long, straight down. [Units: m]
constexpr float kRayLift = 10.0f;
constexpr float kRayLength = 30.0f;
// Yaw and height ease by step time × this (the parameter is clamped to 1).
constexpr float kSmoothing = 10.0f;
// [Units: degrees per second at full speed] Wheel spin in mode 0.
constexpr float kWheelSpin = 360.0f;

// The shortest rotation carrying world up onto the road normal; the identity
// while no ray has hit yet and the recorded normal is still zero.
Quaternion UprightOn(const Vector3& normal) {
  if (normal.sqrMagnitude() < 1e-12f) return Quaternion::identity();
  return Quaternion::FromToRotation(Vector3::up(), normal);
}

}  // namespace

int32_t TrafficLaneManager::TargetMode(float sqrDistance) const {
  const float f = CachedGraphicsTier == GraphicsTier::Tier1 ? kLowTierBandFactor : 1.0f;
  if (sqrDistance < kMode0Band * f) return 0;
  if (sqrDistance < kMode1Band * f) return 1;
  if (sqrDistance < kMode2Band * f) return 2;
  return 3;
}

float TrafficLaneManager::NearestMonitoredSqrDistance(const Vector3& position) const {
  float best = FLT_MAX;
  for (const Ref<SceneObject>& watched : TrafficMonitoredTransforms)
    if (const SceneObject* obj = watched.get()) {
      const float d = (obj->node().position() - position).sqrMagnitude();
      if (d < best) best = d;
    }
  return best;
}

float TrafficLaneManager::UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane,
                                                  const Vector3& Position) {
  VehicleTrafficData* vehicle = VehicleOf(LaneData);
  if (!vehicle) return kRecheckMode3;
  VehicleTrafficData& car = *vehicle;
  const int32_t target = TargetMode(NearestMonitoredSqrDistance(Position));
  const bool onRoad = car.IsOnRoad;

  if (target == LaneData.CalculationMode) {
    switch (target) {
      case 0:
        return kRecheckMode0;
      case 1:
        return onRoad ? kRecheckMode1 : kRecheckOffRoad;
      case 2:
        if (onRoad) AlignToRoad(car, CurLane, LaneData, Position, 1.0f, false);
        return onRoad ? kRecheckMode2 : kRecheckOffRoad;
      default:
        return kRecheckMode3;
    }
  }

  if (target == 2 && TrafficActionWhenFar == ActionWhenFar::DisableSceneObject && !car.VehicleRigidbody &&
      car.VehicleObj)
    car.VehicleRigidbody = car.VehicleObj->AddComponent<Rigidbody>();

  if (int32_t* from = ModeCounter(LaneData.CalculationMode)) --*from;
  ++*ModeCounter(target);
  LaneData.CalculationMode = target;

  Rigidbody* body = car.VehicleRigidbody.get();
  AICarHandlerBase* handler = car.CarHandler.get();
  auto configure = [&](RigidbodyInterpolation interpolation, bool kinematic, bool collisions) {
    if (!body) return;
    body->SetInterpolation(interpolation);
    body->SetKinematic(kinematic);
    body->SetUseGravity(!kinematic);
    body->SetDetectCollisions(collisions);
    if (handler) handler->SetWheelCollidersActive(!kinematic);
  };
  // Aligned at once (step time 1, forced ray) and moved to the lane.
  auto place = [&] {
    AlignToRoad(car, CurLane, LaneData, Position, 1.0f, true);
    if (body) body->node().SetPosition(car.LastTargetPosition);
  };

  switch (target) {
    case 0:
      if (onRoad) {
        place();
        configure(RigidbodyInterpolation::Interpolate, true, true);
      } else {
        configure(RigidbodyInterpolation::Interpolate, false, true);
      }
      return kRecheckMode0;
    case 1:
    case 2:
      if (onRoad) {
        configure(RigidbodyInterpolation::None, true, target == 1);
        place();
        return target == 1 ? kRecheckMode1 : kRecheckMode2;
      }
      configure(RigidbodyInterpolation::None, false, true);
      return kRecheckOffRoad;
    default:
      configure(RigidbodyInterpolation::None, true, false);
      if (body && TrafficActionWhenFar == ActionWhenFar::MoveInactiveUnderground)
        body->node().SetPosition(DespawnCarPosition);
      return kRecheckMode3;
  }
}

void TrafficLaneManager::AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane,
                                     AIVehicleLaneData& CurVehicleLaneData,
                                     const Vector3& WantedVehiclePosition, float DeltaTime,
                                     bool ForceRaycast) {
  SceneObject* obj = CurCarData.VehicleObj.get();
  if (!obj) return;
  SceneNode& node = obj->node();
  const int32_t mode = CurVehicleLaneData.CalculationMode;
  float y = WantedVehiclePosition.y;

  if (mode <= 2) {
    const float smoothing = DeltaTime * kSmoothing;
    const float targetYaw =
        CurLane.Bezier ? CurLane.Bezier->GetDirection(CurVehicleLaneData.VehicleProgress).eulerAngles().y
                       : node.eulerAngles().y;
    const float newYaw = Mathf::LerpAngle(node.eulerAngles().y, targetYaw, smoothing);
    const bool onRoad = CurCarData.IsOnRoad;

    if (!NeverRaycast) {
      CurCarData.LastYBezierPos = WantedVehiclePosition.y;
      const float sinceHit = CurCarData.TimeSinceLastValidRaycast;
      const float starvation = (RaycastsThisFrame == 0 ? 5.0f : 6.0f) * DeltaTime;
      const bool cast =
          ForceRaycast ||
          (!OnlyRaycastWhenActivated && sinceHit >= static_cast<float>(mode + 1) * DeltaTime &&
           (RaycastsThisFrame < MaxRaycastsPerFrame ||
            (mode == 0 && RaycastsThisFrame < 2 * MaxRaycastsPerFrame) || sinceHit > starvation));
      RaycastHit hit;
      bool hitRoad = false;
      if (cast) {
        ++RaycastsThisFrame;
        hitRoad = Physics::Raycast(WantedVehiclePosition + Vector3{0.0f, kRayLift, 0.0f}, Vector3::down(),
                                   hit, kRayLength, RoadLayer);
        if (OnRoadRaycast) {
          const Vector3 from = WantedVehiclePosition + Vector3{0.0f, kRayLift, 0.0f};
          OnRoadRaycast(from, hitRoad ? hit.point : from + Vector3::down() * kRayLength, hitRoad);
        }
      }
      if (hitRoad) {
        if (onRoad) node.SetRotation(UprightOn(hit.normal));
        y = ForceRaycast ? hit.point.y : Mathf::Lerp(CurCarData.LastYPoint, hit.point.y, smoothing);
        CurCarData.TimeSinceLastValidRaycast = 0.0f;
        CurCarData.RaycastUpVector = hit.normal;
        CurCarData.LastYPoint = y;
        CurCarData.RaycastYPoint = hit.point.y;
      } else {
        CurCarData.TimeSinceLastValidRaycast += DeltaTime;
        if (onRoad) node.SetRotation(UprightOn(CurCarData.RaycastUpVector));
        y = Mathf::Lerp(CurCarData.LastYPoint, CurCarData.RaycastYPoint, smoothing);
        CurCarData.LastYPoint = y;
      }
    }

    // Standing on the road normal, turned about that normal to the new heading.
    if (onRoad) {
      if (NeverRaycast && ForceRaycast) node.SetRotation(Quaternion::identity());
      const float yawNow = node.eulerAngles().y;
      node.SetRotation(node.rotation() *
                       Quaternion::AngleAxis(Mathf::DeltaAngle(yawNow, newYaw), Vector3::up()));
    }

    if (mode == 0) {
      const float spin = DeltaTime * kWheelSpin * CurVehicleLaneData.VehicleSpeed;
      for (const Ref<SceneObject>& wheel : CurCarData.Wheels)
        if (SceneObject* w = wheel.get())
          w->node().SetLocalRotation(w->node().localRotation() *
                                     Quaternion::AngleAxis(spin, Vector3::right()));
    }
  }

  CurCarData.LastTargetPosition = Vector3{WantedVehiclePosition.x, y, WantedVehiclePosition.z};
}

int32_t* TrafficLaneManager::ModeCounter(int32_t mode) {
  switch (mode) {
    case 0:
      return &CalcMode0Count;
    case 1:
      return &CalcMode1Count;
    case 2:
      return &CalcMode2Count;
    case 3:
      return &CalcMode3Count;
    default:
      return nullptr;
  }
}

}  // namespace pc

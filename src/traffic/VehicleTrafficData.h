#pragma once

#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Template.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;
class Rigidbody;
class AudioSource;
class AICarHandlerBase;

// One traffic vehicle: an entry of the template list (only VehicleObj is read
// there) or the record of a live vehicle.
struct VehicleTrafficData {
  VehicleTrafficData() = default;
  VehicleTrafficData(Ref<SceneObject> vehicleObj, std::vector<Ref<SceneObject>> wheels,
                     Ref<AudioSource> hornAudio, Ref<Rigidbody> rigidbody, Ref<AICarHandlerBase> carHandler)
      : VehicleObj(std::move(vehicleObj)),
        VehicleRigidbody(std::move(rigidbody)),
        Wheels(std::move(wheels)),
        HornAudio(std::move(hornAudio)),
        CarHandler(std::move(carHandler)),
        IsOnRoad(true) {}

  // The live instance. (In the template list the vehicle is VehicleTemplate.)
  Ref<SceneObject> VehicleObj;
  // In the template list: the recipe a vehicle is built from; empty for a live vehicle.
  Template VehicleTemplate;
  Ref<Rigidbody> VehicleRigidbody;
  // Wheel models (their objects), spun while the vehicle is near.
  std::vector<Ref<SceneObject>> Wheels;
  Ref<AudioSource> HornAudio;
  // Copy of the lane record's VehicleSpeed.
  float Speed = 0.0f;
  // Carried with the record; nothing reads it.
  float FleeWhenHitChance = 0.0f;
  // [Units: s] Since the last road ray cast that hit.
  float TimeSinceLastValidRaycast = 0.0f;
  // Road surface normal from the last ray cast that hit.
  Vector3 RaycastUpVector;
  // [Units: m] Smoothed road height used for the placement.
  float LastYPoint = 0.0f;
  // [Units: m] Road height at the last ray cast that hit.
  float RaycastYPoint = 0.0f;
  // [Units: m] Height of the lane curve at the last alignment; recorded, not read.
  float LastYBezierPos = 0.0f;
  // Where the vehicle is placed; for a vehicle off its rails, where it drives back to.
  Vector3 LastTargetPosition;
  // Added to the placement while IsChangingLane is set.
  Vector3 LaneChangePositionOffset;
  Ref<AICarHandlerBase> CarHandler;
  // On its rails and placed by the manager (false while a free body after a hit).
  // Written by the manager only; a vehicle's behaviour asks it for a change.
  bool IsOnRoad = false;
  bool IsChangingLane = false;
  bool IsAllowedOffRoadMovement = false;
  // [Units: s] How long the vehicle has made way for the player's siren since the
  // siren last came up behind it; once it reaches
  // TrafficLaneManager::kSirenYieldTime the vehicle drives on at its normal speed.
  float SirenYieldTime = 0.0f;
  // Crawling at the kerb side of its lane for the siren: the placement offset
  // (LaneChangePositionOffset, with IsChangingLane set) moves aside towards the
  // kerb instead of blending out.
  bool IsYieldingToSiren = false;
};

}  // namespace pc

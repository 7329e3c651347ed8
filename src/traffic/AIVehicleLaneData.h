#pragma once

#include <cstdint>

#include "traffic/TrafficEnums.h"

namespace pc {

// The lane record: one traffic vehicle's place on a lane.
struct AIVehicleLaneData {
  AIVehicleLaneData(int32_t vehicleId, float progress, float speed, int32_t calculationMode)
      : VehicleID(vehicleId),
        VehicleProgress(progress),
        VehicleSpeed(speed),
        CalculationMode(calculationMode) {}

  // Index of the vehicle in the manager's CarObjects.
  int32_t VehicleID = 0;
  // Curve parameter on the lane [Limit: 0..1], not a fraction of the arc length.
  float VehicleProgress = 0.0f;
  // Fraction of the cruising speed of 15 m/s [Limit: 0 .. about 1].
  float VehicleSpeed = 0.0f;
  // Level of detail, 0 (near) to 3 (far); 4 until the first assignment.
  int32_t CalculationMode = 0;
  // [Units: s] Countdowns; each check runs once its timer is at or below 0.
  float TimeUntilNextProgressCheck = 0.0f;
  float TimeUntilNextDistanceCheck = 0.0f;
  float TimeUntilHornCanBeUsedAgain = 0.0f;
  BlockageType LastBlockageReason = BlockageType::None;
};

}  // namespace pc

#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class Rigidbody;
class SceneNode;
class TrafficLaneManager;
struct VehicleTrafficData;

// What the traffic manager asks of a traffic vehicle's behaviour. The behaviour
// itself, `AICarHandler`, lives with the traffic vehicles (src/traffic_vehicle)
// and reads the manager back; this base keeps the manager free of that folder
// so the two libraries do not depend on each other.
class AICarHandlerBase : public Component {
 public:
  // Binds the vehicle once, when the manager creates it.
  virtual void Setup(Ref<Rigidbody> NewRigidbody, VehicleTrafficData* NewVehicleData,
                     SceneNode* NewHazardsOffTransform, SceneNode* NewHazardsOnTransform) = 0;
  // Once per movement tick for vehicles in calculation modes 0 to 2; DeltaTime is
  // the tick's own step (frame or physics step, as the movement step runs). [Units: s]
  virtual void TrafficAIUpdate(float DeltaTime) = 0;
  // Once per physics step for a vehicle off its rails. [Units: s]
  virtual void TrafficAIPhysicsUpdate(float DeltaTime) = 0;
  // Restores an intact vehicle when the manager takes it back onto its lane.
  virtual void ResetVehicle() = 0;
  virtual void SetWheelCollidersActive(bool WantActive) = 0;

  // Set when the vehicle has exploded; the manager stops placing it.
  bool IsDestroyed = false;

 protected:
  // The behaviour's link to the traffic manager (the scene's single manager, none
  // outside a driving scene). Whether the vehicle rides its lane (IsOnRoad) is the
  // manager's to write: the behaviour asks it through RequestLeaveRoad and
  // RequestRejoin.
  static TrafficLaneManager* Traffic();
};

}  // namespace pc

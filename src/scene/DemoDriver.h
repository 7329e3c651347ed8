#pragma once

#include <cstdint>
#include <random>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Vector3.h"
#include "platform/vehicle/DriveInput.h"
#include "traffic/LaneRoute.h"

namespace pc {

class CarController;
class GameManager;
struct MapTrafficData;

// The self-driving police car of the headless demo, and the "player driving a
// fixed route" of tests. Sits on the driving scene's controller object and
// drives whatever car GameManager::instance currently has, so it follows a car
// recreated by a preset change or taken out of the water.
//
// It drives along the lanes of the traffic network: it picks the lane nearest
// the car that runs the way the car faces, steers toward a point a little ahead
// on it (pure pursuit), and at a lane's end continues into one of the lane's
// joint lanes, drawn from its own generator, so a seed gives the same route
// every time, whatever the traffic draws; ways into dead ends are left alone. It
// slows for curves and junctions, holds at a junction while traffic crosses it,
// brakes for a vehicle or an obstacle on the route ahead, switches the siren on
// now and then, reverses when it is stuck, backs off and then turns round when a
// blockage does not clear, resets the car when it lies on its roof or side, and
// presses Refuel when the tank is empty. A fall into water is left to the
// controller's own respawn; the drive picks up the route again wherever the car
// reappears.
//
// While it is enabled it owns the car's pedals and steering: the driving
// controls read their device input from it instead of the keyboard and gamepad
// (touch buttons still add to it). Disabling or removing it gives the devices
// back. Main thread; it steers once per physics step, on the scaled clock.
class DemoDriver : public Component {
 public:
  // A lane of the active map's network.
  using LaneId = LaneRoute::LaneId;

  // What the driver is doing.
  enum class Mode {
    // No car, no traffic network, or the car is in the water.
    Idle,
    Drive,
    // Backing away from whatever stopped the car.
    Reverse,
  };

  // Route choices and siren intervals; 0 takes the run's seed (Random::CurrentSeed())
  // when the driver starts.
  uint32_t Seed = 0;
  // [Units: km/h] Speed on open road.
  float CruiseSpeed = 60.0f;
  // [Units: km/h] Most it drives across a junction, turn or not.
  float JunctionSpeed = 32.0f;
  // Switches the siren on now and then (on for 8-15 s, off for 20-40 s).
  bool UseSiren = true;

  // The driver on the driving scene's controller: the one already there, or a new
  // one with this seed. Null while the scene has no controller.
  static DemoDriver* Engage(uint32_t seed = 0);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  void FixedUpdate() override;

  Mode mode() const { return mMode; }
  // The lane the car is on now (invalid while no route is known).
  LaneId currentLane() const;
  // [Units: m] Route covered since the driver started, as progress along the lanes.
  float routeDistance() const { return mRoute.coveredDistance(); }
  // What the driver handed to the car in the last physics step.
  const DriveInput& command() const { return mCommand; }
  // Times the car backed off (out of a stall or away from a blockage), turned
  // round in front of a blockage that would not clear, was put back on its wheels,
  // and a new route was looked for (start, water, reset, lost route, turning round).
  int reverses() const { return mReverses; }
  int turnArounds() const { return mTurnArounds; }
  int resets() const { return mResets; }
  int routeSearches() const { return mRouteSearches; }
  // [Units: m] Distance to the vehicle or obstacle on the route ahead; negative for none.
  float obstacleDistance() const { return mObstacleDistance; }

  // [Units: m/s^2] Braking the speed plan allows for, and sideways acceleration in curves.
  static constexpr float kPlanBrake = 4.0f;
  static constexpr float kCornerGrip = 3.5f;
  // [Units: m] Gap kept to a vehicle ahead when stopped.
  static constexpr float kStopGap = 5.0f;
  // [Units: s] Standing still with the throttle pressed this long counts as stuck.
  static constexpr float kStuckTime = 2.0f;
  // [Units: s] Reverse this long to get free.
  static constexpr float kReverseTime = 1.6f;
  // [Units: s] On the roof or side this long before the car is reset.
  static constexpr float kFlippedTime = 1.5f;
  // [Units: s] Standing behind the same blockage this long, the driver backs off.
  static constexpr float kPatience = 6.0f;
  // [Units: m] Farther than this from the route for kLostTime, and kLostMargin
  // farther than the car has come to it since, a new route is looked for.
  static constexpr float kLostDistance = 10.0f;
  static constexpr float kLostMargin = 5.0f;
  static constexpr float kLostTime = 2.0f;

 private:
  GameManager* Manager() const;
  // The traffic manager's active network; none while no map is active.
  const MapTrafficData* Network() const;

  // Route: forgets it (and the lost-route watch), or looks for a new one.
  void ClearRoute();
  bool FindRoute(const Vector3& position, const Vector3& forward);

  // Driving.
  void Drive(CarController& car, float dt);
  float PlannedSpeed(float speed) const;
  float ObstacleAhead(CarController& car, float speed);
  // The speed that holds the car at the next junction while traffic crosses it.
  float YieldSpeed(float speed, float dt);
  // Steering toward a point; `alpha` gets the point's angle off the car's nose
  // [Units: rad] and `arc` the curvature of the arc to it [Units: 1/m].
  float SteerToward(CarController& car, const Vector3& target, float speed, float& alpha, float& arc) const;
  void Recover(CarController& car);
  // Standing behind a blockage for kPatience: back off, or turn round.
  void GiveWay(CarController& car);
  void ResetCar(CarController& car);
  void HandOver(const DriveInput& input);
  void UpdateSiren(float dt);
  void InstallDeviceInput();
  void ReleaseDeviceInput();

  float Draw01();

  std::mt19937 mRng;
  Mode mMode = Mode::Idle;
  Ref<CarController> mCar;
  // [Units: m] Front to rear axle, and the front axle ahead of the car's origin.
  float mWheelbase = 2.8f;
  float mFrontAxle = 1.4f;
  Vector3 mLastPosition;

  // The lanes ahead; its choices come from mRng, declared before it.
  LaneRoute mRoute{mRng};
  // [Units: m] The nearest the car has come to the route since it was found.
  float mClosestApproach = 0.0f;

  DriveInput mCommand;
  float mObstacleDistance = -1.0f;
  float mStuckTimer = 0.0f;
  float mReverseTimer = 0.0f;
  // -1 or 1 while backing; 0 until chosen.
  float mReverseSteer = 0.0f;
  float mFlippedTimer = 0.0f;
  float mLostTimer = 0.0f;
  float mBlockedTimer = 0.0f;
  float mYieldTimer = 0.0f;
  float mSirenTimer = -1.0f;
  // Stalls in a row: three, each within 30 s of the last, and the car is reset instead.
  float mStallWindow = 0.0f;
  int mRecentStalls = 0;
  int mGiveWays = 0;
  float mGiveWayAt = 0.0f;
  int mReverses = 0;
  int mTurnArounds = 0;
  int mResets = 0;
  int mRouteSearches = 0;
  bool mInWater = false;
};

}  // namespace pc

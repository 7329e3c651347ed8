#pragma once

// A player car that rides the lanes of the city at a steady pace, for the long
// headless drives of the traffic tests.

#include <random>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/LaneRoute.h"
#include "traffic/TrafficLaneManager.h"

namespace pc::test {

// The player's car rides a lane route at a steady pace: at each lane end it
// takes a following lane drawn from its own seeded generator (the game's
// Random is left to the traffic), keeping out of dead ends while it can. It
// waits behind a vehicle close ahead, as a careful driver would, but never
// longer than kPatience; then it drives on for kPushOn.
class RouteDriver {
 public:
  static constexpr float kSpeed = 13.0f;      // [Units: m/s]
  static constexpr float kKeepBack = 12.0f;   // [Units: m] gap to a vehicle ahead
  static constexpr float kPatience = 10.0f;   // [Units: s]
  static constexpr float kPushOn = 3.0f;      // [Units: s] driving on, out of patience
  static constexpr float kRideHeight = 0.7f;  // [Units: m] the car's origin above the road

  RouteDriver(TrafficLaneManager& traffic, const Vector3& start, const Vector3& forward)
      : mTraffic(traffic), mRng(20261223), mRoute(mRng) {
    if (mRoute.Find(traffic.ActiveMapTrafficData, start, forward)) mLane = mRoute.currentLane();
  }

  bool valid() const { return mLane.valid(); }

  // Moves the car one step along the route.
  void Drive(Rigidbody& car, float dt) {
    // Out of patience, it drives on for a while without looking (traffic waiting
    // for the car to clear its way would otherwise hold it for good).
    const bool blocked = mPushing <= 0.0f && VehicleAhead(mRoute.PointAt(mAlong), Direction());
    mWaited = blocked ? mWaited + dt : 0.0f;
    if (mWaited >= kPatience) {
      mWaited = 0.0f;
      mPushing = kPushOn;
    }
    if (mPushing > 0.0f) mPushing -= dt;
    if (!blocked) mAlong += kSpeed * dt;
    if (mRoute.ends() && mAlong >= mRoute.points().back().distance) {
      // At a dead end after all: turn round onto the nearest lane the other way.
      const Vector3 back = -Direction();
      mRoute.Find(mTraffic.ActiveMapTrafficData, mRoute.PointAt(mAlong), back);
      mAlong = 0.0f;
    }
    mRoute.SetProgress(mAlong);
    mRoute.Extend(mTraffic.ActiveMapTrafficData);
    if (mRoute.currentLane().valid() && !(mRoute.currentLane() == mLane)) {
      mLane = mRoute.currentLane();
      ++lanesDriven;
    }
    const Vector3 forward = Direction();
    car.node().SetPositionAndRotation(mRoute.PointAt(mAlong) + Vector3{0.0f, kRideHeight, 0.0f},
                                      Quaternion::LookRotation(forward));
    car.SetVelocity(blocked ? Vector3::zero() : forward * kSpeed);
    car.SetAngularVelocity(Vector3::zero());
  }

  int lanesDriven = 0;

 private:
  // The way the route runs at the car, along the next metre of it.
  Vector3 Direction() {
    const Vector3 d = mRoute.PointAt(mAlong + 1.0f) - mRoute.PointAt(mAlong);
    if (d.sqrMagnitude() > 1e-6f) mForward = d.normalized();
    return mForward;
  }

  bool VehicleAhead(const Vector3& here, const Vector3& forward) const {
    for (const VehicleTrafficData& car : mTraffic.CarObjects) {
      if (!car.VehicleObj) continue;
      const Vector3 offset = car.VehicleObj->node().position() - here;
      const float along = Vector3::Dot(offset, forward);
      if (along <= 0.0f || along > kKeepBack) continue;
      if ((offset - forward * along).sqrMagnitude() < 2.5f * 2.5f) return true;
    }
    return false;
  }

  TrafficLaneManager& mTraffic;
  std::mt19937 mRng;
  LaneRoute mRoute;
  LaneRoute::LaneId mLane;
  // [Units: m] The car's distance along the route.
  float mAlong = 0.0f;
  Vector3 mForward = Vector3::forward();
  float mWaited = 0.0f;
  float mPushing = 0.0f;
};

}  // namespace pc::test

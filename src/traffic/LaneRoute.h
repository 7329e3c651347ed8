#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>

#include "platform/math/Vector3.h"

namespace pc {

struct MapTrafficData;
struct TrafficLaneData;

// A drive along the lanes of a traffic network, for a car that follows lanes
// itself (the demo's police car, the player of tests): the lanes ahead as a
// polyline of points a couple of metres apart, with the distance along it.
//
// It starts on the lane nearest a position that runs the way a heading points,
// avoiding lanes into dead ends, and at each lane's end continues into one of the
// lane's joint lanes, drawn from the generator it is given (so a seed gives the
// same route whatever else draws numbers); a way into a dead end is taken only
// when nothing else is left, and a closed road never. It keeps about 150 m
// planned ahead of the car's progress and 30 m behind it.
//
// The network is read when a route is looked for or extended; keep it alive
// meanwhile. Main thread.
class LaneRoute {
 public:
  // A lane of the network.
  struct LaneId {
    int32_t road = -1;
    int32_t lane = -1;
    bool valid() const { return road >= 0 && lane >= 0; }
    bool operator==(const LaneId&) const = default;
  };

  struct Point {
    Vector3 position;
    // [Units: m] along the route from its first point.
    float distance = 0.0f;
    LaneId lane;
    // On a lane of an intersection road.
    bool junction = false;
  };

  // Draws route choices from `rng`, which the caller keeps alive.
  explicit LaneRoute(std::mt19937& rng) : mRng(rng) {}

  // Forgets the route (the distance covered stays).
  void Clear();
  // A new route from the lane nearest `position` that runs along `forward`; false
  // (and no route) without a network or a lane with room to drive on.
  bool Find(const MapTrafficData* network, const Vector3& position, const Vector3& forward);
  // Plans lanes ahead up to the planning distance and drops points far behind.
  void Extend(const MapTrafficData* network);
  // Finds the car's position on the route near its last progress: the segment it
  // is on, the progress along the route and the distance off it.
  void TrackProgress(const Vector3& position);
  // For a car set onto the route itself: its progress is `distance` along it.
  void SetProgress(float distance);

  // The point at a distance along the route (its ends beyond them).
  Vector3 PointAt(float distance) const;
  // The index of the segment (points[i] to points[i + 1]) at a distance along the route.
  size_t SegmentAt(float distance) const;
  // [Units: rad] Heading of the route (about world up) at a distance along it.
  float HeadingAt(float distance) const;

  const std::deque<Point>& points() const { return mPath; }
  bool empty() const { return mPath.empty(); }
  // Index of the segment the car is on.
  size_t segment() const { return mSegment; }
  // [Units: m] The car's progress along the route, and its distance off it.
  float progress() const { return mProgress; }
  float crossTrack() const { return mCrossTrack; }
  // The last lane added leads nowhere: the route ends at its last point.
  bool ends() const { return mRouteEnds; }
  // The lane the car is on now (invalid without a route).
  LaneId currentLane() const;
  // [Units: m] Route covered by the car since the route object was made, as
  // progress along the lanes; backing up and driving on again covers no new route.
  float coveredDistance() const { return mCoveredDistance; }

  // Whether `depth` lanes can be driven from the start of this one without a dead end.
  bool LeadsOn(LaneId id, int depth) const;

 private:
  const TrafficLaneData* Lane(LaneId id) const;
  bool IsJunction(LaneId id) const;
  void AppendLane(LaneId id, float fromT);
  LaneId ChooseNextLane(LaneId from);

  std::mt19937& mRng;
  const MapTrafficData* mNetwork = nullptr;
  std::deque<Point> mPath;
  size_t mSegment = 0;
  float mProgress = 0.0f;
  float mMaxProgress = 0.0f;
  float mCrossTrack = 0.0f;
  LaneId mTail;
  bool mRouteEnds = false;
  float mCoveredDistance = 0.0f;
};

}  // namespace pc

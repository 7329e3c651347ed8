/*
 * Plans a chain of points through the lane network and follows a position along it. Find picks the
 * starting lane and fills the path, Extend adds lanes ahead and drops points behind, and
 * TrackProgress or SetProgress moves the current place that Extend plans from. Distances count
 * from the point where Find began and are not renumbered when old points are dropped, so a
 * progress value stays valid across Extend. PointAt and HeadingAt only read the path, so Extend
 * has to keep pace with the progress.
 */
#include "traffic/LaneRoute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/math/Mathf.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/MapTrafficData.h"

namespace pc {

namespace {

// [Units: m] Spacing of the route's points along a lane; points closer than
// kMinPointGap to the previous one (a lane's start on the last one's end) are dropped.
constexpr float kPointSpacing = 2.0f;
constexpr float kMinPointGap = 0.3f;
// [Units: m] How much route is kept planned ahead of the car, and kept behind it.
constexpr float kPlanAhead = 150.0f;
constexpr float kKeepBehind = 30.0f;
// Lanes added to the route in one step at most.
constexpr int kMaxLanesPerStep = 64;
// [Units: m] How far along the route the car's position is looked for each step.
constexpr float kTrackWindow = 30.0f;
// Lane search: samples per lane, and metres of distance a lane pointing the other
// way costs (times 1 - cos of the angle between lane and car).
constexpr int kSearchSamples = 8;
constexpr int kRefineSamples = 16;
constexpr float kHeadingCost = 8.0f;
// Metres a lane costs that runs into a dead end within kLeadsOnDepth lanes:
// traffic that reaches a dead end stays there for good, and queues behind it.
constexpr float kDeadEndCost = 40.0f;
constexpr int kLeadsOnDepth = 4;

Vector3 Flat(const Vector3& v) {
  return {v.x, 0.0f, v.z};
}

// The x difference comes first, so the angle is 0 towards +z and grows towards +x (pi/2 along +x),
// in radians.
float Heading(const Vector3& from, const Vector3& to) {
  return std::atan2(to.x - from.x, to.z - from.z);
}

}  // namespace

// Returns null for an id outside the network and for a lane without a curve, so callers may use
// Bezier on a non-null result without testing it.
const TrafficLaneData* LaneRoute::Lane(LaneId id) const {
  const MapTrafficData* map = mNetwork;
  if (!map || id.road < 0 || id.road >= static_cast<int32_t>(map->RoadData.size())) return nullptr;
  const TrafficRoadData& road = map->RoadData[id.road];
  if (id.lane < 0 || id.lane >= static_cast<int32_t>(road.Lanes.size())) return nullptr;
  const TrafficLaneData& lane = road.Lanes[id.lane];
  return lane.Bezier ? &lane : nullptr;
}

bool LaneRoute::IsJunction(LaneId id) const {
  const MapTrafficData* map = mNetwork;
  return map && id.road >= 0 && id.road < static_cast<int32_t>(map->RoadData.size()) &&
         map->RoadData[id.road].IntersectionID >= 0;
}

LaneRoute::LaneId LaneRoute::currentLane() const {
  if (mPath.empty()) return {};
  // The lane is that of the segment's first point. Where a lane's first point was dropped as a
  // duplicate, the segment leading into that lane still counts as the previous lane.
  return mPath[std::min(mSegment, mPath.size() - 1)].lane;
}

// mCoveredDistance is left alone, so the distance covered carries on over a new Find.
void LaneRoute::Clear() {
  mPath.clear();
  mSegment = 0;
  mProgress = 0.0f;
  mMaxProgress = 0.0f;
  mCrossTrack = 0.0f;
  mTail = {};
  mRouteEnds = false;
}

bool LaneRoute::Find(const MapTrafficData* network, const Vector3& position, const Vector3& forward) {
  Clear();
  mNetwork = network;
  const MapTrafficData* map = mNetwork;
  if (!map) return false;
  const Vector3 facing = Flat(forward).normalized();
  LaneId best;
  float bestScore = std::numeric_limits<float>::infinity();
  float bestT = 0.0f;
  for (int32_t r = 0; r < static_cast<int32_t>(map->RoadData.size()); ++r) {
    for (int32_t l = 0; l < static_cast<int32_t>(map->RoadData[r].Lanes.size()); ++l) {
      const TrafficLaneData* lane = Lane({r, l});
      if (!lane) continue;
      const LaneBezierHandler& curve = *lane->Bezier;
      const float deadEnd = LeadsOn({r, l}, kLeadsOnDepth) ? 0.0f : kDeadEndCost;
      for (int k = 0; k <= kSearchSamples; ++k) {
        const float t = static_cast<float>(k) / kSearchSamples;
        // The direction is taken from two curve points 0.05 either side of t; at the lane's ends
        // the clamp makes it one-sided, 0 to 0.05 at t = 0.
        const Vector3 along = Flat(curve.GetPosition(std::min(t + 0.05f, 1.0f), true) -
                                   curve.GetPosition(std::max(t - 0.05f, 0.0f), true))
                                  .normalized();
        // A crossing lane costs 8 m extra and an opposite one 16 m, so a lane going the right way
        // wins even when it is 15 m farther off. Height counts in this distance, which separates
        // lanes that lie above one another.
        const float score = Vector3::Distance(position, curve.GetPosition(t, true)) +
                            kHeadingCost * (1.0f - Vector3::Dot(along, facing)) + deadEnd;
        if (score < bestScore) {
          bestScore = score;
          best = {r, l};
          bestT = t;
        }
      }
    }
  }
  if (!best.valid()) return false;
  // The nearest point of that lane, between its neighbouring samples.
  const LaneBezierHandler& curve = *Lane(best)->Bezier;
  // A best sample of 0.5 is refined over 0.375..0.625 in 16 steps of about 0.016. Height is left
  // out from here on, as the lane is already chosen.
  const float from = std::max(bestT - 1.0f / kSearchSamples, 0.0f);
  const float to = std::min(bestT + 1.0f / kSearchSamples, 1.0f);
  float nearest = std::numeric_limits<float>::infinity();
  for (int k = 0; k <= kRefineSamples; ++k) {
    const float t = from + (to - from) * static_cast<float>(k) / kRefineSamples;
    const float d = Vector3::Distance(Flat(position), Flat(curve.GetPosition(t, true)));
    if (d < nearest) {
      nearest = d;
      bestT = t;
    }
  }
  // The path begins at the nearest point, not at the lane's start, and that point has distance 0.
  AppendLane(best, bestT);
  Extend(network);
  // A single point makes no segment to follow. This happens when the search lands on the very end
  // of a lane with no open follower.
  if (mPath.size() < 2) {
    Clear();
    return false;
  }
  return true;
}

void LaneRoute::AppendLane(LaneId id, float fromT) {
  const TrafficLaneData* lane = Lane(id);
  if (!lane) return;
  const LaneBezierHandler& curve = *lane->Bezier;
  const float length = curve.CachedLength > 0.0f ? curve.CachedLength
                                                 : Vector3::Distance(curve.GetPoint(0), curve.GetPoint(3));
  // A 25 m lane entered at t = 0.2 has 20 m left and gets 10 steps. The steps are even in t, so
  // the real gaps on a curve vary around 2 m.
  const int steps = std::max(2, static_cast<int>(std::ceil(length * (1.0f - fromT) / kPointSpacing)));
  const bool junction = IsJunction(id);
  for (int i = 0; i <= steps; ++i) {
    // The last step uses exactly 1, for which GetPosition returns the cached end point, free of
    // rounding.
    const float t = i == steps ? 1.0f : fromT + (1.0f - fromT) * static_cast<float>(i) / steps;
    const Vector3 p = curve.GetPosition(t, true);
    float distance = 0.0f;
    if (!mPath.empty()) {
      const float gap = Vector3::Distance(p, mPath.back().position);
      // Skipping close points also keeps the distances strictly rising, which the search in
      // SegmentAt relies on.
      if (gap < kMinPointGap) continue;
      distance = mPath.back().distance + gap;
    }
    mPath.push_back({p, distance, id, junction});
  }
  // Set even if all the lane's points were dropped, so that Extend goes on from this lane instead
  // of choosing again from the one before.
  mTail = id;
}

// True when a chain of `depth` lanes, this one included, can be followed with each having a joint.
// The depth limit also ends the recursion on a ring of lanes. Closed roads are not considered
// here.
bool LaneRoute::LeadsOn(LaneId id, int depth) const {
  const TrafficLaneData* lane = Lane(id);
  if (!lane || lane->JointLanes.empty()) return false;
  if (depth <= 1) return true;
  for (const JointLaneData& joint : lane->JointLanes)
    if (LeadsOn({joint.RoadID, joint.LaneID}, depth - 1)) return true;
  return false;
}

LaneRoute::LaneId LaneRoute::ChooseNextLane(LaneId from) {
  const TrafficLaneData* lane = Lane(from);
  const MapTrafficData* map = mNetwork;
  if (!lane || !map) return {};
  std::vector<LaneId> open;
  std::vector<LaneId> throughLanes;
  for (const JointLaneData& joint : lane->JointLanes) {
    const LaneId next{joint.RoadID, joint.LaneID};
    const TrafficLaneData* candidate = Lane(next);
    if (!candidate || map->RoadData[next.road].RoadClosed) continue;
    open.push_back(next);
    // A way into a dead end is taken only when nothing else is left.
    if (LeadsOn(next, kLeadsOnDepth)) throughLanes.push_back(next);
  }
  // With three open lanes of which two lead on, the draw is between those two; if none leads on,
  // it is among all three.
  const std::vector<LaneId>& choice = throughLanes.empty() ? open : throughLanes;
  // Has to precede the draw, where an empty list would mean a remainder by zero.
  if (choice.empty()) return {};
  return choice[mRng() % choice.size()];
}

void LaneRoute::Extend(const MapTrafficData* network) {
  mNetwork = network;
  // Bounded, so a ring of lanes without length cannot hold the step.
  for (int added = 0; added < kMaxLanesPerStep && !mRouteEnds && !mPath.empty() &&
                      mPath.back().distance - mProgress < kPlanAhead;
       ++added) {
    const LaneId next = ChooseNextLane(mTail);
    if (!next.valid()) {
      // Stops later calls from looking for a follower again; Clear resets it.
      mRouteEnds = true;
      break;
    }
    AppendLane(next, 0.0f);
  }
  // Tests the second point, so the front goes only when the next one is also out of range. At
  // progress 100 with points at 66, 68 and 72, the limit is 70: 66 is dropped and 68 stays, so the
  // path still covers the 30 m behind. Two points always remain, enough for one segment.
  while (mPath.size() > 2 && mPath[1].distance < mProgress - kKeepBehind) {
    mPath.pop_front();
    // Shifted with the list so that it still names the same segment.
    if (mSegment > 0) --mSegment;
  }
}

void LaneRoute::TrackProgress(const Vector3& position) {
  if (mPath.size() < 2) return;
  const Vector3 p = Flat(position);
  float best = std::numeric_limits<float>::infinity();
  size_t bestSegment = mSegment;
  float bestProgress = mProgress;
  // Looks from two segments back, which allows for reversing, to 30 m ahead. The limit keeps the
  // progress from jumping to a distant part of the route that passes close by.
  const size_t first = mSegment > 2 ? mSegment - 2 : 0;
  for (size_t i = first; i + 1 < mPath.size() && mPath[i].distance < mProgress + kTrackWindow; ++i) {
    const Vector3 a = Flat(mPath[i].position);
    const Vector3 b = Flat(mPath[i + 1].position);
    const Vector3 ab = b - a;
    const float len2 = ab.sqrMagnitude();
    // Projects the position onto the segment and clamps it to the ends. Two points straight above
    // one another have no flat length, hence the test before the division.
    const float t = len2 > 0.0f ? Mathf::Clamp01(Vector3::Dot(p - a, ab) / len2) : 0.0f;
    const float d = Vector3::Distance(p, a + ab * t);
    if (d < best) {
      best = d;
      bestSegment = i;
      // The share found on the flat segment is applied to the stored distances, which include
      // height.
      bestProgress = mPath[i].distance + (mPath[i + 1].distance - mPath[i].distance) * t;
    }
  }
  mSegment = bestSegment;
  mProgress = bestProgress;
  mCrossTrack = best;
  // Reversing and driving on again covers no new route.
  if (mProgress > mMaxProgress) {
    // Going from 50 back to 40 and then on to 55 adds only 5, since the maximum was already 50.
    mCoveredDistance += mProgress - mMaxProgress;
    mMaxProgress = mProgress;
  }
}

void LaneRoute::SetProgress(float distance) {
  if (mPath.size() < 2) return;
  mSegment = SegmentAt(distance);
  // Stored as given, without limiting it to the path; only the segment index is held in range.
  mProgress = distance;
  mCrossTrack = 0.0f;
  if (mProgress > mMaxProgress) {
    mCoveredDistance += mProgress - mMaxProgress;
    mMaxProgress = mProgress;
  }
}

size_t LaneRoute::SegmentAt(float distance) const {
  if (mPath.size() < 2) return 0;
  // Finds the first point beyond the distance and steps back one. With points at 0, 2 and 4, a
  // distance of 2 gives segment 1, which starts there. Distances before the front give segment 0,
  // and the cap below keeps i + 1 a valid index past the end.
  auto it = std::upper_bound(mPath.begin(), mPath.end(), distance,
                             [](float d, const Point& p) { return d < p.distance; });
  size_t i = it == mPath.begin() ? 0 : static_cast<size_t>(it - mPath.begin()) - 1;
  return std::min(i, mPath.size() - 2);
}

Vector3 LaneRoute::PointAt(float distance) const {
  if (mPath.empty()) return Vector3::zero();
  if (mPath.size() == 1) return mPath.front().position;
  const size_t i = SegmentAt(distance);
  const Point& a = mPath[i];
  const Point& b = mPath[i + 1];
  const float span = b.distance - a.distance;
  // The clamp makes distances outside the path return its first or last point.
  const float t = span > 0.0f ? Mathf::Clamp01((distance - a.distance) / span) : 0.0f;
  return Vector3::Lerp(a.position, b.position, t);
}

float LaneRoute::HeadingAt(float distance) const {
  if (mPath.size() < 2) return 0.0f;
  const size_t i = SegmentAt(distance);
  // The heading is constant within a segment and changes in steps at the points, unlike PointAt,
  // which blends between them.
  return Heading(mPath[i].position, mPath[i + 1].position);
}

}  // namespace pc

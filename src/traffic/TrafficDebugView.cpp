/*
 * Draws the traffic manager's live state as debug lines and labels while the view is switched on.
 * Ray casts arrive one by one through the manager's OnRoadRaycast hook and collect in mRays until
 * LateUpdate draws them, clears the list and restarts the cast count. The hook has room for one
 * listener, so Listen gives up the old manager's hook before it takes another's. Lane curves are
 * sampled once per map and reused, while records and joints are read afresh on each draw.
 */
#include "traffic/TrafficDebugView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/DebugDraw.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

constexpr Color kOrdinaryLane{0.2f, 0.8f, 1.0f};
constexpr Color kIntersectionLane{0.75f, 0.45f, 1.0f};
constexpr Color kWaitingLane{1.0f, 0.6f, 0.15f};
constexpr Color kClosedLane{1.0f, 0.15f, 0.15f};
constexpr Color kJoint{1.0f, 1.0f, 0.6f};
constexpr Color kRayHit{0.2f, 1.0f, 0.3f};
constexpr Color kRayMiss{1.0f, 0.2f, 0.2f};
constexpr Color kOffRoadTie{1.0f, 1.0f, 1.0f};
constexpr Color kBudgetFree{0.45f, 0.45f, 0.45f};
// [Units: m] Sizes of the markers.
constexpr float kArrow = 1.2f;
// [Units: m] How far into the next lane a joint line reaches, at most half that lane's curve.
constexpr float kJointReach = 2.5f;
constexpr float kCross = 0.9f;
constexpr float kPole = 2.2f;
constexpr float kLabelHeight = 2.6f;
constexpr float kBudgetHeight = 2.1f;
// [Units: m] Distance from one bar cell to the next; the drawn part is three quarters of it.
constexpr float kBudgetCell = 0.2f;
// Keeps the bar at 64 × 0.2 = 12.8 m or less, however large the budget is.
constexpr int kMaxBudgetCells = 64;
constexpr int kWindowSegments = 3;

Vector3 Lifted(const Vector3& p, float by = TrafficDebugView::kLift) {
  return p + Vector3{0.0f, by, 0.0f};
}

Color ReasonColor(BlockageType reason) {
  switch (reason) {
    case BlockageType::Player:
      return {1.0f, 0.2f, 0.2f};
    case BlockageType::AI:
      return {1.0f, 0.55f, 0.1f};
    case BlockageType::PlayerSiren:
      return {0.3f, 0.5f, 1.0f};
    case BlockageType::None:
      break;
  }
  return Color::white();
}

Color LaneColor(const TrafficRoadData& road, const TrafficLaneData& lane) {
  // The order matters: closure is tested first, so a closed intersection shows as closed. A
  // negative IntersectionID marks an ordinary road.
  if (road.RoadClosed) return kClosedLane;
  if (road.IntersectionID < 0) return kOrdinaryLane;
  return lane.WaitForClearIntersection ? kWaitingLane : kIntersectionLane;
}

// The point `metres` along the lane from its start, on its curve.
Vector3 PointIn(const TrafficLaneData& lane, float metres, float length) {
  // Turns metres into a curve parameter: 2.5 m on a 20 m lane gives 0.125. A 4 m lane would give
  // 0.625 and is held at 0.5, and a lane without length yields its start.
  const float t = length > 0.0f ? std::min(metres / length, 0.5f) : 0.0f;
  return lane.Bezier->GetPosition(t, true);
}

}  // namespace

Color TrafficDebugView::ModeColor(int32_t mode) {
  switch (mode) {
    case 0:
      return {0.2f, 1.0f, 0.3f};
    case 1:
      return {1.0f, 0.95f, 0.2f};
    case 2:
      return {1.0f, 0.55f, 0.1f};
    case 3:
      return {1.0f, 0.2f, 0.2f};
    default:
      return {0.6f, 0.6f, 0.6f};
  }
}

void TrafficDebugView::SetShowing(bool showing) {
  mShowing = showing;
  // Rays and casts from before the switch are dropped, so the first frame shown does not report
  // what happened while the view was hidden.
  mRays.clear();
  mCastsBefore = Physics::castCount();
  Listen(showing && isActiveAndEnabled() ? TrafficLaneManager::Instance.get() : nullptr);
}

void TrafficDebugView::Listen(TrafficLaneManager* traffic) {
  // Only a different manager needs its hook emptied; for the same one the assignment below simply
  // replaces it.
  if (TrafficLaneManager* old = mListening.get(); old && old != traffic) old->OnRoadRaycast = nullptr;
  mListening = traffic;
  if (!traffic) return;
  // The hook looks the view up through a Ref at every call and drops the ray when that comes back
  // empty, rather than relying on a raw pointer.
  traffic->OnRoadRaycast = [view = Ref<TrafficDebugView>(*this)](const Vector3& from, const Vector3& to,
                                                                 bool hit) {
    if (TrafficDebugView* v = view.get()) v->mRays.push_back({from, to, hit});
  };
}

void TrafficDebugView::Update() {
  if (Input::GetKeyDown(ToggleKey)) SetShowing(!mShowing);
}

void TrafficDebugView::LateUpdate() {
  if (!mShowing) return;
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  // A manager that arrived (or changed) since the view was switched on.
  if (traffic != mListening.get()) Listen(traffic);
  // The draw methods dereference ActiveMapTrafficData without a test of their own, so this check
  // has to stay ahead of them.
  if (traffic && traffic->ActiveMapTrafficData) Draw(*traffic);
  // Cleared even when nothing was drawn; otherwise rays would pile up while no map is active.
  mRays.clear();
  mCastsBefore = Physics::castCount();
}

void TrafficDebugView::OnDisable() {
  // mShowing keeps its value, so after the view is enabled again the next LateUpdate finds
  // mListening empty and takes the hook back.
  Listen(nullptr);
}

void TrafficDebugView::Draw(TrafficLaneManager& traffic) {
  DrawLanes(traffic);
  DrawRecords(traffic);
  DrawRayBudget(traffic);
}

void TrafficDebugView::DrawLanes(TrafficLaneManager& traffic) {
  MapTrafficData& map = *traffic.ActiveMapTrafficData;
  // Maps are told apart by address alone. Another active map drops all polylines, since slots are
  // numbered by lane order within one map.
  if (mCachedMap != &map) {
    mCachedMap = &map;
    mLanePoints.clear();
  }
  size_t index = 0;
  for (TrafficRoadData& road : map.RoadData) {
    for (TrafficLaneData& lane : road.Lanes) {
      if (index >= mLanePoints.size()) mLanePoints.emplace_back();
      // The slot number runs on across roads: if road 0 has two lanes, the first lane of road 1
      // uses slot 2. Lanes without a curve take a slot too, which keeps the numbering the same
      // from frame to frame. The reference is taken after emplace_back, which may move the outer
      // list's entries.
      std::vector<Vector3>& points = mLanePoints[index++];
      if (!lane.Bezier) continue;
      // Six segments need seven points, at 0, 1/6 and so on up to 1, so the arrowhead below can
      // count on a second-last point.
      if (points.empty())
        for (int i = 0; i <= kLaneSegments; ++i)
          points.push_back(Lifted(lane.Bezier->GetPosition(static_cast<float>(i) / kLaneSegments, true)));
      const Color color = LaneColor(road, lane);
      for (size_t i = 1; i < points.size(); ++i) DebugDraw::Line(points[i - 1], points[i], color);

      // The arrowhead at the lane's end shows which way it runs.
      const Vector3 end = points.back();
      Vector3 back = points[points.size() - 2] - end;
      // Flattened so that the arrowhead lies level on a sloping lane too.
      back.y = 0.0f;
      back = back.normalized();
      // A quarter turn in the ground plane: back (1, 0, 0) gives side (0, 0, -1), and the two
      // barbs end 1.2 m back and 0.6 m to either side.
      const Vector3 side{back.z, 0.0f, -back.x};
      DebugDraw::Line(end, end + (back + side * 0.5f) * kArrow, color);
      DebugDraw::Line(end, end + (back - side * 0.5f) * kArrow, color);

      for (const JointLaneData& joint : lane.JointLanes) {
        const TrafficRoadData* nextRoad =
            joint.RoadID >= 0 && joint.RoadID < static_cast<int32_t>(map.RoadData.size())
                ? &map.RoadData[static_cast<size_t>(joint.RoadID)]
                : nullptr;
        // Joints that name no existing road or lane are passed over; the ids are signed, so both
        // ends of the range are tested before indexing.
        if (!nextRoad || joint.LaneID < 0 || joint.LaneID >= static_cast<int32_t>(nextRoad->Lanes.size()))
          continue;
        const TrafficLaneData& next = nextRoad->Lanes[static_cast<size_t>(joint.LaneID)];
        if (!next.Bezier) continue;
        const float length = next.Bezier->CachedLength;
        // Twice the lift raises the far end to 0.5 m, above the lane lines at 0.25 m.
        DebugDraw::Line(end, Lifted(PointIn(next, kJointReach, length), kLift * 2.0f), kJoint);
      }
    }
  }
}

void TrafficDebugView::DrawRecords(TrafficLaneManager& traffic) {
  char text[96];
  for (TrafficRoadData& road : traffic.ActiveMapTrafficData->RoadData) {
    for (TrafficLaneData& lane : road.Lanes) {
      if (!lane.Bezier) continue;
      for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) {
        const Color color = ModeColor(rec.CalculationMode);
        const Vector3 at = Lifted(lane.Bezier->GetPosition(rec.VehicleProgress, rec.CalculationMode < 3));
        DebugDraw::Line(at - Vector3{kCross, 0.0f, 0.0f}, at + Vector3{kCross, 0.0f, 0.0f}, color);
        DebugDraw::Line(at - Vector3{0.0f, 0.0f, kCross}, at + Vector3{0.0f, 0.0f, kCross}, color);
        DebugDraw::Line(at, at + Vector3{0.0f, kPole, 0.0f}, color);

        // A record whose id lies outside CarObjects is still drawn; it only lacks the line to its
        // vehicle.
        const VehicleTrafficData* car =
            rec.VehicleID >= 0 && rec.VehicleID < static_cast<int32_t>(traffic.CarObjects.size())
                ? &traffic.CarObjects[static_cast<size_t>(rec.VehicleID)]
                : nullptr;
        if (car && !car->IsOnRoad && car->VehicleObj)
          DebugDraw::Line(at, car->VehicleObj->node().position(), kOffRoadTie);

        // The spacing window the blockage test looked at.
        const BlockageType reason = rec.LastBlockageReason;
        if (reason != BlockageType::None && rec.VehicleProgress < 1.0f) {
          const float length = lane.Bezier->GetLength(TrafficLaneManager::kLengthAccuracy, false);
          // Turns the spacing from metres into curve parameter: 10 m on a 50 m lane is 0.2. From
          // progress 0.9 that would reach 1.1, so it is cut at 1 and the drawn window does not
          // continue into the following lanes.
          const float window = length > 0.0f ? traffic.DistanceBetweenVehicles / length : 0.0f;
          const float to = std::min(rec.VehicleProgress + window, 1.0f);
          // The marker point already carries one lift; the second brings it to the height of the
          // points that follow.
          Vector3 last = Lifted(at, kLift);
          for (int i = 1; i <= kWindowSegments; ++i) {
            // Equal steps up to the window's end: from 0.4 to 0.7 the points lie at 0.5, 0.6 and
            // 0.7.
            const float t =
                rec.VehicleProgress + (to - rec.VehicleProgress) * static_cast<float>(i) / kWindowSegments;
            const Vector3 p = Lifted(lane.Bezier->GetPosition(t, true), kLift * 2.0f);
            DebugDraw::Line(last, p, ReasonColor(reason));
            last = p;
          }
        }

        // A blocked record reads like "#12 m1 0.85 AI"; without a blockage the last space and word
        // are left out. Longer text would be cut to fit the buffer.
        std::snprintf(text, sizeof(text), "#%d m%d %.2f%s%s", static_cast<int>(rec.VehicleID),
                      static_cast<int>(rec.CalculationMode), static_cast<double>(rec.VehicleSpeed),
                      reason == BlockageType::None ? "" : " ",
                      reason == BlockageType::None ? "" : BlockageTypeName(reason));
        DebugDraw::Text3D(at + Vector3{0.0f, kLabelHeight, 0.0f}, text, color);
      }
    }
  }
}

void TrafficDebugView::DrawRayBudget(TrafficLaneManager& traffic) {
  // Drawn ahead of the player lookup, so the rays show even when no monitored node is left.
  for (const RoadRay& ray : mRays) DebugDraw::Line(ray.from, ray.to, ray.hit ? kRayHit : kRayMiss);

  SceneObject* player = nullptr;
  // Takes the first entry that still has an object. If none does, the last assignment leaves
  // player null.
  for (const Ref<SceneObject>& node : traffic.TrafficMonitoredTransforms)
    if ((player = node.get())) break;
  if (!player) return;
  const SceneNode& where = player->node();
  const int used = traffic.RaycastsThisFrame;
  const int budget = traffic.MaxRaycastsPerFrame;
  // Counts every physics cast since the end of the previous LateUpdate, not just the traffic's
  // road rays.
  const auto allCasts = static_cast<unsigned long long>(Physics::castCount() - mCastsBefore);
  char text[160];
  std::snprintf(text, sizeof(text), "road rays %d / %d   all casts %llu   modes %d %d %d %d   vehicles %d",
                used, budget, allCasts, static_cast<int>(traffic.CalcMode0Count),
                static_cast<int>(traffic.CalcMode1Count), static_cast<int>(traffic.CalcMode2Count),
                static_cast<int>(traffic.CalcMode3Count), static_cast<int>(traffic.TotalAIVehicles));
  DebugDraw::Text3D(where.position() + Vector3{0.0f, kBudgetHeight + 0.6f, 0.0f}, text,
                    used > budget ? kRayMiss : Color::white());

  // One cell per ray of the budget: green used, grey free, red beyond it.
  Vector3 right = where.right();
  right.y = 0.0f;
  // If the player's right axis points straight up or down, nothing is left after flattening, and
  // the world's right axis stands in.
  right = right == Vector3::zero() ? Vector3::right() : right.normalized();
  // The longer of the two sets the bar: 4 rays of a budget of 10 give 4 green and 6 grey cells, 12
  // of 10 give 10 green and 2 red.
  const int cells = std::min(std::max(used, budget), kMaxBudgetCells);
  // Half the bar's width is taken off to centre it: 10 cells span 2 m and start 1 m to the left.
  const Vector3 start =
      where.position() + Vector3{0.0f, kBudgetHeight, 0.0f} - right * (cells * kBudgetCell * 0.5f);
  for (int i = 0; i < cells; ++i) {
    const Color c = i < used ? (i < budget ? kRayHit : kRayMiss) : kBudgetFree;
    const Vector3 a = start + right * (static_cast<float>(i) * kBudgetCell);
    DebugDraw::Line(a, a + right * (kBudgetCell * 0.75f), c);
  }
}

}  // namespace pc

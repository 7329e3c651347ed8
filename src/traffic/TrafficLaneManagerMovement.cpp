// The movement step: every lane record advances along its lane, stops behind
// vehicles and the player, honks, waits at lane ends and joins the next lane,
// and makes way for the player's siren.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Random.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// [Units: m/s] Distance covered per second at VehicleSpeed 1.
constexpr float kCruisingSpeed = 15.0f;
// [Units: s] Blockage re-check at a lane end, by calculation mode 0..3.
constexpr float kLaneEndRecheck[4] = {0.1f, 0.25f, 0.5f, 1.5f};
// [Units: s] After a refused join, in modes 2 and 3 (modes 0 and 1 keep their delay).
constexpr float kRefusedJoinRecheckMode2 = 0.5f;
constexpr float kRefusedJoinRecheckMode3 = 1.0f;
// [Units: s] A vehicle at a dead end looks again this late (it never moves on).
constexpr float kDeadEndRecheck = 10.0f;
// [Units: s] Horn cooldown range, and the pitch range of one honk.
constexpr float kHornCooldownMin = 1.0f;
constexpr float kHornCooldownMax = 5.0f;
constexpr float kHornPitchMin = 0.9f;
constexpr float kHornPitchMax = 1.1f;
// [Units: m/s] A lane-change offset shrinks this fast.
constexpr float kLaneChangeBlend = 2.5f;
// [Units: m] The lane change is complete once the offset is this short.
constexpr float kLaneChangeDone = 0.1f;

// A direction or offset in the ground plane.
struct Flat {
  float x = 0.0f;
  float z = 0.0f;
};
Flat FlatOf(const Vector3& v) {
  return {v.x, v.z};
}
Flat operator-(Flat a, Flat b) {
  return {a.x - b.x, a.z - b.z};
}
Flat operator+(Flat a, Flat b) {
  return {a.x + b.x, a.z + b.z};
}
Flat operator*(Flat a, float s) {
  return {a.x * s, a.z * s};
}
Flat operator-(Flat a) {
  return {-a.x, -a.z};
}
float Dot(Flat a, Flat b) {
  return a.x * b.x + a.z * b.z;
}
// Unit length, or zero for a zero difference (which passes every side test).
Flat Unit(Flat a) {
  const float m = std::sqrt(a.x * a.x + a.z * a.z);
  return m > 1e-5f ? Flat{a.x / m, a.z / m} : Flat{};
}

// Whether `node` lies within `width` to either side of the lane line through
// `point` with sideways axis `right`.
bool WithinLaneBand(Flat node, Flat point, Flat right, float width) {
  return Dot(right, Unit(node - (point - right * width))) >= 0.0f &&
         Dot(-right, Unit(node - (point + right * width))) >= 0.0f;
}

}  // namespace

void TrafficLaneManager::CacheLaneLengths() {
  mRoadFirstLane.clear();
  mLaneLengths.clear();
  if (!ActiveMapTrafficData) return;
  for (TrafficRoadData& road : ActiveMapTrafficData->RoadData) {
    mRoadFirstLane.push_back(static_cast<uint32_t>(mLaneLengths.size()));
    for (TrafficLaneData& lane : road.Lanes)
      mLaneLengths.push_back(lane.Bezier ? lane.Bezier->GetLength(kLengthAccuracy, false) : 0.0f);
  }
}

float TrafficLaneManager::LaneLength(TrafficLaneData& lane) const {
  // The active map's lanes read their length from the table; it holds what the
  // curve's own cache serves, without a trip to each curve component.
  if (ActiveMapTrafficData && lane.RoadID >= 0 && static_cast<size_t>(lane.RoadID) < mRoadFirstLane.size()) {
    const auto& lanes = ActiveMapTrafficData->RoadData[static_cast<size_t>(lane.RoadID)].Lanes;
    const std::less<const TrafficLaneData*> before;
    if (!lanes.empty() && !before(&lane, lanes.data()) && before(&lane, lanes.data() + lanes.size()))
      return mLaneLengths[mRoadFirstLane[static_cast<size_t>(lane.RoadID)] +
                          static_cast<size_t>(&lane - lanes.data())];
  }
  return lane.Bezier ? lane.Bezier->GetLength(kLengthAccuracy, false) : 0.0f;
}

VehicleTrafficData* TrafficLaneManager::VehicleOf(const AIVehicleLaneData& record) {
  if (record.VehicleID < 0 || record.VehicleID >= static_cast<int32_t>(CarObjects.size())) {
    ReportFault("A lane record names vehicle " + std::to_string(record.VehicleID) +
                ", which does not exist (" + std::to_string(CarObjects.size()) + " vehicles)");
    return nullptr;
  }
  return &CarObjects[static_cast<size_t>(record.VehicleID)];
}

TrafficRoadData* TrafficLaneManager::FindRoad(int32_t RoadID, const char* operation) {
  if (!ActiveMapTrafficData) {
    ReportFault(std::string(operation) + ": no map is active");
    return nullptr;
  }
  auto& roads = ActiveMapTrafficData->RoadData;
  if (RoadID < 0 || RoadID >= static_cast<int32_t>(roads.size())) {
    ReportFault(std::string(operation) + ": there is no road " + std::to_string(RoadID) + " (the map has " +
                std::to_string(roads.size()) + " roads)");
    return nullptr;
  }
  return &roads[static_cast<size_t>(RoadID)];
}

TrafficLaneData* TrafficLaneManager::GetLane(const JointLaneData& Joint) {
  TrafficRoadData* road = FindRoad(Joint.RoadID, "GetLane");
  if (!road) return nullptr;
  if (Joint.LaneID < 0 || Joint.LaneID >= static_cast<int32_t>(road->Lanes.size())) {
    ReportFault("GetLane: road " + std::to_string(Joint.RoadID) + " has no lane " +
                std::to_string(Joint.LaneID) + " (it has " + std::to_string(road->Lanes.size()) + ")");
    return nullptr;
  }
  return &road->Lanes[static_cast<size_t>(Joint.LaneID)];
}

BlockageType TrafficLaneManager::GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress,
                                                      float MaxProgress) {
  for (const AIVehicleLaneData& other : SelectedLane.ActiveAIVehicles) {
    if (!(MinProgress < other.VehicleProgress && other.VehicleProgress < MaxProgress)) continue;
    if (!StopForOffRoadCars) {
      const VehicleTrafficData* car = VehicleOf(other);
      if (!car || !car->IsOnRoad) continue;
    }
    return other.LastBlockageReason == BlockageType::Player ? BlockageType::Player : BlockageType::AI;
  }
  return BlockageType::None;
}

BlockageType TrafficLaneManager::IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress,
                                                     int32_t CalculationMode, float DistanceMultiplier) {
  const float spacing = DistanceBetweenVehicles / LaneLength(SelectedLane);
  const float maxProgress = MinProgress + spacing * DistanceMultiplier;

  BlockageType r = GetTrafficBlockState(SelectedLane, MinProgress, maxProgress);
  if (r != BlockageType::None) return r;
  if (CalculationMode > 1 || TrafficMonitoredTransforms.empty()) return BlockageType::None;

  // The first spacing of every following lane, when the window reaches the lane's
  // end. It does not depend on the monitored node, so one look serves them all.
  if (maxProgress >= 1.0f && SelectedLane.JointLaneCount > 0) {
    for (const JointLaneData& joint : SelectedLane.JointLanes) {
      TrafficLaneData* next = GetLane(joint);
      if (!next) continue;
      r = GetTrafficBlockState(*next, -1.0f, DistanceBetweenVehicles / LaneLength(*next));
      if (r != BlockageType::None) return r;
    }
  }
  if (CalculationMode > 0 || !SelectedLane.Bezier) return BlockageType::None;

  // The player standing in the window, in the ground plane.
  const LaneBezierHandler& curve = *SelectedLane.Bezier;
  const Flat start = FlatOf(curve.GetPosition(MinProgress, true));
  const Flat end = FlatOf(curve.GetPosition(maxProgress, true));
  const Quaternion startDir = curve.GetDirection(MinProgress);
  const Quaternion endDir = curve.GetDirection(maxProgress);
  const Flat forward = FlatOf(startDir * Vector3::forward());
  const Flat right = FlatOf(startDir * Vector3::right());
  const Flat endForward = FlatOf(endDir * Vector3::forward());
  const Flat endRight = FlatOf(endDir * Vector3::right());
  for (const Ref<SceneObject>& watched : TrafficMonitoredTransforms) {
    const SceneObject* obj = watched.get();
    if (!obj) continue;
    const Flat n = FlatOf(obj->node().position());
    if (Dot(forward, Unit(n - start)) < 0.0f) continue;
    if (Dot(-endForward, Unit(n - end)) < 0.0f) continue;
    if (WithinLaneBand(n, start, right, LaneWidth)) return BlockageType::Player;
    if (WithinLaneBand(n, end, endRight, LaneWidth)) return BlockageType::Player;
  }
  return BlockageType::None;
}

bool TrafficLaneManager::CanJoinLane(TrafficLaneData& NewLane, const AIVehicleLaneData& CurVehicleLaneData,
                                     float CarDistance, bool IsRoadChange) {
  if (!IsRoadChange) {
    return IsVehicleInProgress(NewLane, CurVehicleLaneData.VehicleProgress - 2.0f * CarDistance,
                               CurVehicleLaneData.CalculationMode, 1.0f) == BlockageType::None;
  }
  TrafficRoadData* road = FindRoad(NewLane.RoadID, "CanJoinLane");
  if (!road || road->RoadClosed) return false;

  if (road->IntersectionID < 0) {
    const BlockageType r = IsVehicleInProgress(NewLane, 0.0f, 0, 1.0f);
    return r != BlockageType::Player && r != BlockageType::AI;
  }
  // Intersection pieces: no spacing, only who else is inside.
  if (NewLane.WaitForClearIntersection) {
    for (const TrafficLaneData& other : road->Lanes)
      if (&other != &NewLane && !other.DontWaitForThisLane && other.TotalActiveAIVehicles > 0) return false;
    return true;
  }
  if (NewLane.DontWaitForThisLane) return true;
  for (const TrafficLaneData& other : road->Lanes)
    if (other.WaitForClearIntersection && other.TotalActiveAIVehicles > 0) return false;
  return true;
}

bool TrafficLaneManager::IsPlayerCloseBehind(const TrafficLaneData& lane, const AIVehicleLaneData& record,
                                             const Vector3& position) const {
  const Flat at = FlatOf(position);
  const Flat forward = Unit(FlatOf(lane.Bezier->GetDirection(record.VehicleProgress) * Vector3::forward()));
  for (const Ref<SceneObject>& watched : TrafficMonitoredTransforms) {
    const SceneObject* obj = watched.get();
    if (!obj) continue;
    const Flat offset = FlatOf(obj->node().position()) - at;
    const float behind = -Dot(forward, offset);
    if (behind <= 0.0f || behind > kSirenYieldDistance) continue;
    const Flat aside = offset + forward * behind;
    if (Dot(aside, aside) <= LaneWidth * LaneWidth) return true;
  }
  return false;
}

bool TrafficLaneManager::MayYieldToSiren(const RecordCursor& At) const {
  // Nothing inside an intersection makes way: it would hold up the crossing lanes.
  const AIVehicleLaneData& rec = *At.record;
  const VehicleTrafficData& car = *At.car;
  return rec.CalculationMode <= 1 && rec.VehicleProgress < 1.0f && At.road->IntersectionID < 0 &&
         car.IsOnRoad && (!car.IsChangingLane || car.IsYieldingToSiren);
}

bool TrafficLaneManager::YieldToSiren(RecordCursor& At, float DeltaTime) {
  TrafficLaneData& lane = *At.lane;
  AIVehicleLaneData& rec = *At.record;
  VehicleTrafficData& car = *At.car;
  car.SirenYieldTime += DeltaTime;

  TrafficLaneData* kerbSide =
      At.laneIndex > 0 ? &At.road->Lanes[static_cast<size_t>(At.laneIndex - 1)] : nullptr;
  if (kerbSide && kerbSide->Bezier) {
    // Spacing in curve-parameter units of the lane it moves into. The join window
    // runs behind the vehicle's point; the stretch beside it and ahead must be
    // free as well, so it never cuts in on a vehicle there.
    const float spacing = DistanceBetweenVehicles / LaneLength(*kerbSide);
    if (CanJoinLane(*kerbSide, rec, spacing, false) &&
        IsVehicleInProgress(*kerbSide, rec.VehicleProgress - spacing, rec.CalculationMode, 2.0f) ==
            BlockageType::None) {
      const Vector3 newPosition = kerbSide->Bezier->GetPosition(rec.VehicleProgress, rec.CalculationMode < 3);
      // Where the vehicle shows now: its lane point, plus the crawl's offset
      // when it already edges aside.
      const Vector3 shown = car.IsChangingLane ? At.position + car.LaneChangePositionOffset : At.position;
      AIVehicleLaneData moved = rec;
      kerbSide->ActiveAIVehicles.push_back(moved);
      ++kerbSide->TotalActiveAIVehicles;
      lane.ActiveAIVehicles.erase(lane.ActiveAIVehicles.begin() +
                                  static_cast<std::ptrdiff_t>(At.recordIndex));
      --lane.TotalActiveAIVehicles;
      car.IsChangingLane = true;
      car.IsYieldingToSiren = false;
      car.LaneChangePositionOffset = shown - newPosition;

      // The record now sits at the end of the lane on the kerb side; the rest of
      // this step runs there, so the vehicle is aligned to that lane at once and
      // its placement (lane point + offset) stays where it was.
      At.laneIndex -= 1;
      At.lane = kerbSide;
      At.recordIndex = static_cast<int>(kerbSide->ActiveAIVehicles.size()) - 1;
      At.record = &kerbSide->ActiveAIVehicles.back();
      At.length = LaneLength(*kerbSide);
      At.position = kerbSide->Bezier->GetPosition(At.record->VehicleProgress, At.record->CalculationMode < 3);
      return true;
    }
  }

  // No lane to move into. Until its driver reacts it drives on as on a free
  // lane (a stopped vehicle sets off at once); then it crawls along the kerb
  // side of its own lane, edging over there (Advance) while the placement adds
  // the offset.
  if (car.SirenYieldTime < kSirenYieldReaction) {
    if (rec.VehicleSpeed < 1.0f) rec.VehicleSpeed += DeltaTime;
    return false;
  }
  if (!car.IsYieldingToSiren) {
    car.IsYieldingToSiren = true;
    if (!car.IsChangingLane) {
      car.IsChangingLane = true;
      car.LaneChangePositionOffset = Vector3::zero();
    }
  }
  if (rec.VehicleSpeed > kSirenYieldCrawl)
    rec.VehicleSpeed = std::max(kSirenYieldCrawl, rec.VehicleSpeed - DeltaTime);
  else
    rec.VehicleSpeed = std::min(kSirenYieldCrawl, rec.VehicleSpeed + DeltaTime);
  return false;
}

// One record's step, phase after phase. The phases are forced inline: the step
// of thousands of records a frame stays one function, as if written in one piece.
[[gnu::always_inline]] inline void TrafficLaneManager::StepRecord(RecordCursor& At, float DeltaTime) {
  TickBehaviour(At, DeltaTime);
  if (!CheckOffRails(At, DeltaTime)) return;
  LocateOnLane(At);
  TestBlockage(At, DeltaTime);
  Advance(At, DeltaTime);
  if (JoinNextLane(At)) return;
  CountDownTimers(At, DeltaTime);
}

[[gnu::always_inline]] inline void TrafficLaneManager::TickBehaviour(RecordCursor& At, float DeltaTime) {
  // The behaviour's own tick, for everything not far away.
  if (At.record->CalculationMode <= 2)
    if (AICarHandlerBase* handler = At.car->CarHandler.get()) handler->TrafficAIUpdate(DeltaTime);
}

[[gnu::always_inline]] inline bool TrafficLaneManager::CheckOffRails(RecordCursor& At, float DeltaTime) {
  VehicleTrafficData& car = *At.car;
  AIVehicleLaneData* rec = At.record;
  if (car.IsOnRoad) return true;
  // Off its rails: only the distance check, unless its record drives on while
  // the vehicle finds its way back. Far from every monitored node, the vehicle is
  // taken back onto its lane.
  AICarHandlerBase* handler = car.CarHandler.get();
  if (rec->TimeUntilNextDistanceCheck > 0.0f) {
    rec->TimeUntilNextDistanceCheck -= DeltaTime;
  } else {
    const Vector3 at = handler ? handler->node().position() : car.LastTargetPosition;
    const float wait = UpdateAICalculationMode(*rec, *At.lane, at);
    if (rec->CalculationMode < 3) {
      rec->TimeUntilNextDistanceCheck = wait;
    } else {
      car.IsOnRoad = true;
      car.IsAllowedOffRoadMovement = false;
      if (handler) handler->ResetVehicle();
      if (Rigidbody* body = car.VehicleRigidbody.get()) {
        body->SetKinematic(true);
        body->SetUseGravity(false);
      }
    }
  }
  return TrafficActionWhenHit == ActionWhenHit::SmartAIDynamicallyRejoin;
}

[[gnu::always_inline]] inline void TrafficLaneManager::LocateOnLane(RecordCursor& At) {
  // Speed copy, lane position, and the due distance check.
  VehicleTrafficData& car = *At.car;
  AIVehicleLaneData* rec = At.record;
  car.Speed = rec->VehicleSpeed;
  At.position = car.LastTargetPosition;
  if (!(rec->CalculationMode >= 3 && rec->TimeUntilNextDistanceCheck > 0.0f))
    At.position = At.lane->Bezier->GetPosition(rec->VehicleProgress, rec->CalculationMode < 3);
  if (car.IsOnRoad && rec->TimeUntilNextDistanceCheck <= 0.0f)
    rec->TimeUntilNextDistanceCheck = UpdateAICalculationMode(*rec, *At.lane, At.position);
}

[[gnu::always_inline]] inline void TrafficLaneManager::TestBlockage(RecordCursor& At, float DeltaTime) {
  if (!(At.record->TimeUntilNextProgressCheck <= 0.0f)) return;
  VehicleTrafficData& car = *At.car;
  AIVehicleLaneData* rec = At.record;
  BlockageType r = IsVehicleInProgress(*At.lane, rec->VehicleProgress, rec->CalculationMode, 1.0f);
  // The siren only counts where the lane ahead is free, and only for a while: a
  // vehicle held by anything else starts again once that is gone, and one that
  // has made way long enough drives on with the siren still behind it.
  if (r == BlockageType::None && MayYieldToSiren(At)) {
    if (IsPlayerSirenOn && IsPlayerSirenOn() && IsPlayerCloseBehind(*At.lane, *rec, At.position)) {
      if (car.SirenYieldTime < kSirenYieldTime) r = BlockageType::PlayerSiren;
    } else {
      car.SirenYieldTime = 0.0f;
    }
  }
  // The crawl ends with the first test that does not call for it; its offset
  // then blends out.
  if (r != BlockageType::PlayerSiren) car.IsYieldingToSiren = false;

  if (r == BlockageType::None && rec->VehicleProgress < 1.0f) {
    if (rec->VehicleSpeed < 1.0f) rec->VehicleSpeed += DeltaTime;
  } else {
    if (rec->CalculationMode <= 1 && r == BlockageType::Player && rec->TimeUntilHornCanBeUsedAgain <= 0.0f) {
      rec->TimeUntilHornCanBeUsedAgain = Random::Range(kHornCooldownMin, kHornCooldownMax);
      if (AudioSource* horn = car.HornAudio.get()) {
        horn->SetPitch(Random::Range(kHornPitchMin, kHornPitchMax));
        if (horn->isActiveAndEnabled()) horn->Play();
      }
    }
    if (rec->VehicleProgress < 1.0f) {
      if (r == BlockageType::PlayerSiren) {
        // On success the cursor follows the record into the kerb-side lane.
        if (YieldToSiren(At, DeltaTime)) rec = At.record;
      } else {
        rec->VehicleSpeed = 0.0f;
      }
    } else if (rec->VehicleSpeed <= 0.0f) {
      rec->TimeUntilNextProgressCheck = kLaneEndRecheck[Mathf::Clamp(rec->CalculationMode, 0, 3)];
    }
  }
  rec->LastBlockageReason = r;
}

[[gnu::always_inline]] inline void TrafficLaneManager::Advance(RecordCursor& At, float DeltaTime) {
  VehicleTrafficData& car = *At.car;
  AIVehicleLaneData* rec = At.record;
  // A lane change blends its offset out while the vehicle drives on; a vehicle
  // crawling for the siren edges over towards the kerb instead, on the right
  // of its lane (lane 0 is the kerb lane). Beside a taken lane it keeps half
  // that distance, clear of the vehicles there.
  if (car.IsChangingLane && car.IsYieldingToSiren) {
    const Vector3 right = At.lane->Bezier->GetDirection(rec->VehicleProgress) * Vector3::right();
    const Vector3 kerbward = Vector3{right.x, 0.0f, right.z}.normalized();
    const float aside = At.laneIndex > 0 ? 0.5f * kSirenYieldAside : kSirenYieldAside;
    car.LaneChangePositionOffset = Vector3::MoveTowards(car.LaneChangePositionOffset, kerbward * aside,
                                                        kSirenYieldAsidePace * DeltaTime);
  } else if (car.IsChangingLane) {
    car.LaneChangePositionOffset =
        Vector3::MoveTowards(car.LaneChangePositionOffset, Vector3::zero(), kLaneChangeBlend * DeltaTime);
    if (car.LaneChangePositionOffset.magnitude() <= kLaneChangeDone) {
      car.IsChangingLane = false;
      car.LaneChangePositionOffset = Vector3::zero();
    }
  }

  // A moving vehicle is turned to the lane and set onto the road; a stopped
  // one keeps its placement.
  if (rec->CalculationMode <= 2 && rec->VehicleSpeed > 0.0f)
    AlignToRoad(car, *At.lane, *rec, At.position, DeltaTime, false);

  rec->VehicleProgress =
      std::min(1.0f, rec->VehicleProgress + rec->VehicleSpeed / At.length * DeltaTime * kCruisingSpeed);
}

[[gnu::always_inline]] inline bool TrafficLaneManager::JoinNextLane(RecordCursor& At) {
  // Lane end: wait, or move on into one of the following lanes.
  AIVehicleLaneData* rec = At.record;
  TrafficLaneData* lane = At.lane;
  if (!(rec->VehicleProgress >= 1.0f)) return false;
  rec->VehicleProgress = 1.0f;
  if (lane->JointLaneCount < 1 || lane->JointLanes.empty()) {
    rec->VehicleSpeed = 0.0f;
    rec->TimeUntilNextProgressCheck = kDeadEndRecheck;
    return false;
  }
  for (const JointLaneData& joint : lane->JointLanes) {
    TrafficLaneData* next = GetLane(joint);
    if (!next || !next->Bezier ||
        !CanJoinLane(*next, *rec, DistanceBetweenVehicles / LaneLength(*next), true)) {
      rec->VehicleSpeed = 0.0f;
      if (rec->CalculationMode == 3) rec->TimeUntilNextProgressCheck = kRefusedJoinRecheckMode3;
      if (rec->CalculationMode == 2) rec->TimeUntilNextProgressCheck = kRefusedJoinRecheckMode2;
      return false;
    }
  }
  const int pick = Random::Range(0, static_cast<int>(lane->JointLanes.size()));
  TrafficLaneData* next = GetLane(lane->JointLanes[static_cast<size_t>(pick)]);
  const AIVehicleLaneData arriving(rec->VehicleID, 0.0f, rec->VehicleSpeed, rec->CalculationMode);
  // Find the record again after the append: the next lane may be this one.
  const size_t index = static_cast<size_t>(rec - lane->ActiveAIVehicles.data());
  next->ActiveAIVehicles.push_back(arriving);
  ++next->TotalActiveAIVehicles;
  lane->ActiveAIVehicles.erase(lane->ActiveAIVehicles.begin() + static_cast<std::ptrdiff_t>(index));
  --lane->TotalActiveAIVehicles;
  // The cursor's record is gone from its lane.
  At.record = nullptr;
  return true;
}

[[gnu::always_inline]] inline void TrafficLaneManager::CountDownTimers(RecordCursor& At, float DeltaTime) {
  AIVehicleLaneData* rec = At.record;
  rec->TimeUntilNextProgressCheck -= DeltaTime;
  rec->TimeUntilNextDistanceCheck -= DeltaTime;
  rec->TimeUntilHornCanBeUsedAgain -= DeltaTime;
}

void TrafficLaneManager::UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime) {
  const int laneCount = std::min(CurRoad.LaneCount, static_cast<int32_t>(CurRoad.Lanes.size()));
  for (int li = 0; li < laneCount; ++li) {
    TrafficLaneData& lane = CurRoad.Lanes[static_cast<size_t>(li)];
    if (lane.ActiveAIVehicles.empty()) continue;
    const float length = LaneLength(lane);
    if (length <= 0.0f || !lane.Bezier) continue;
    // From the back, as a record may leave the lane in its step.
    for (int i = static_cast<int>(lane.ActiveAIVehicles.size()) - 1; i >= 0; --i) {
      if (i >= static_cast<int>(lane.ActiveAIVehicles.size())) continue;
      RecordCursor at;
      at.road = &CurRoad;
      at.laneIndex = li;
      at.lane = &lane;
      at.recordIndex = i;
      at.record = &lane.ActiveAIVehicles[static_cast<size_t>(i)];
      at.length = length;
      at.car = VehicleOf(*at.record);
      if (!at.car) continue;
      StepRecord(at, DeltaTime);
    }
  }
}

}  // namespace pc

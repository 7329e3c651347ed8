#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/input/Key.h"
#include "platform/math/Vector3.h"
#include "platform/render/Color.h"

namespace pc {

struct MapTrafficData;
class TrafficLaneManager;

// The traffic debug view of the driving scene, switched on and off with a key
// (F3). While it shows, it draws the traffic of TrafficLaneManager::Instance
// through DebugDraw once per frame, after the traffic has moved:
//   - every lane of the active map along its curve (kLaneSegments lines), with
//     an arrowhead at its end (two lines) and a line into each lane it joins;
//     ordinary lanes cyan, intersection lanes violet, lanes that wait for a
//     clear intersection orange, lanes of closed roads red;
//   - every lane record: a cross on the lane at its progress and a text (id,
//     calculation mode, speed, blockage reason), coloured by its calculation
//     mode (ModeColor); a vehicle off its rails is tied to its record by a line;
//   - the spacing window ahead of a blocked record, coloured by the reason;
//   - the road ray casts of the frame (green when they hit, red when they
//     miss) and, over the player, the frame's ray casts against the budget as
//     a text and a bar.
// Nothing is drawn while it is hidden or when no traffic manager exists.
class TrafficDebugView : public Component {
 public:
  // Set in the scene: the key that shows and hides the view.
  Key ToggleKey = Key::F3;

  static constexpr int kLaneSegments = 6;
  // [Units: m] Lines float this high over the road so it does not hide them.
  static constexpr float kLift = 0.25f;

  bool showing() const { return mShowing; }
  void SetShowing(bool showing);

  // Green, yellow, orange and red for calculation modes 0 to 3; grey for a
  // record that has no mode yet (4).
  static Color ModeColor(int32_t mode);

  void Update() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  struct RoadRay {
    Vector3 from;
    Vector3 to;
    bool hit = false;
  };

  void Draw(TrafficLaneManager& traffic);
  void DrawLanes(TrafficLaneManager& traffic);
  void DrawRecords(TrafficLaneManager& traffic);
  void DrawRayBudget(TrafficLaneManager& traffic);
  void Listen(TrafficLaneManager* traffic);

  bool mShowing = false;
  // The manager whose ray casts are being collected (its hook points at us).
  Ref<TrafficLaneManager> mListening;
  std::vector<RoadRay> mRays;
  // The physics cast counter at the end of the last drawn frame.
  uint64_t mCastsBefore = 0;
  // Lane polylines of the map they were made for (lanes do not move).
  const MapTrafficData* mCachedMap = nullptr;
  std::vector<std::vector<Vector3>> mLanePoints;
};

}  // namespace pc

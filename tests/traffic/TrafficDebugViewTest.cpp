// The traffic debug view: F3 shows and hides it; while it shows, every frame
// carries the lanes and joints, a marker and a label per lane record coloured
// by its calculation mode, the blocked windows, and the frame's road rays
// against the budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TrafficFixture.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/Camera.h"
#include "platform/render/DebugDraw.h"
#include "platform/render/RenderSystem.h"
#include "traffic/TrafficDebugView.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// Keeps what the last render pass was asked to draw.
class DebugCapture : public RenderBackend {
 public:
  void Draw(const RenderFrame& frame) override { last = frame.debug ? *frame.debug : DebugDrawList{}; }
  DebugDrawList last;
};

class TrafficDebugViewTest : public test::TrafficTest {
 protected:
  // Road 0: two lanes 200 m along +z, both joining road 1's lane, which runs on
  // 200 m and ends.
  void BuildNetwork() {
    Build({RoadSpec{{LaneSpec{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 200.0f}, {{1, 0}}},
                     LaneSpec{{4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 200.0f}, {{1, 0}}}}},
           RoadSpec{{LaneSpec{{0.0f, 0.0f, 200.0f}, {0.0f, 0.0f, 400.0f}}}}});
    Scene& s = rt.scene();
    SceneObject& eye = s.CreateObject("Camera");
    eye.AddComponent<Camera>();
    auto backend = std::make_unique<DebugCapture>();
    capture = backend.get();
    RenderSystem::Ensure().SetBackend(std::move(backend));
    view = &s.CreateObject("TrafficDebugView").AddComponent<TrafficDebugView>();
    input = &ScriptedInput::Install();
  }

  void Toggle() {
    input->Press(Key::F3);
    rt.Frames(1);
  }

  const DebugDrawList& drawn() const { return capture->last; }

  bool HasLine(const Vector3& from, const Vector3& to) const {
    return std::any_of(drawn().lines.begin(), drawn().lines.end(), [&](const DebugLine& l) {
      return Vector3::Distance(l.from, from) < 1e-3f && Vector3::Distance(l.to, to) < 1e-3f;
    });
  }

  // The label of vehicle `id`, or null.
  const DebugText* Label(int id) const {
    const std::string prefix = "#" + std::to_string(id) + " ";
    for (const DebugText& t : drawn().texts)
      if (t.text.rfind(prefix, 0) == 0) return &t;
    return nullptr;
  }

  int RayLines() const {
    // Road rays start 10 m over the lane and run straight down.
    return static_cast<int>(std::count_if(drawn().lines.begin(), drawn().lines.end(), [](const DebugLine& l) {
      return l.from.x == l.to.x && l.from.z == l.to.z && l.from.y > l.to.y && l.from.y > 9.0f;
    }));
  }

  DebugCapture* capture = nullptr;
  TrafficDebugView* view = nullptr;
  ScriptedInput* input = nullptr;
};

TEST_F(TrafficDebugViewTest, F3ShowsEveryLaneItsJointsAndALabelPerVehicleThenHidesThem) {
  BuildNetwork();
  Spawn(0, 0, 0.2f);
  Spawn(0, 1, 0.5f);
  Spawn(1, 0, 0.7f);
  rt.Frames(1);
  EXPECT_TRUE(drawn().empty()) << "hidden until the key is pressed";

  Toggle();
  ASSERT_TRUE(view->showing());
  const float lift = TrafficDebugView::kLift;
  const Vector3 up{0.0f, lift, 0.0f};
  const int segments = TrafficDebugView::kLaneSegments;
  for (int r = 0; r < 2; ++r)
    for (int l = 0; l < Road(r).LaneCount; ++l) {
      const LaneBezierHandler& curve = *Lane(r, l).Bezier;
      for (int i = 1; i <= segments; ++i) {
        const Vector3 a = curve.GetPosition(static_cast<float>(i - 1) / segments, true) + up;
        const Vector3 b = curve.GetPosition(static_cast<float>(i) / segments, true) + up;
        EXPECT_TRUE(HasLine(a, b)) << "lane " << r << "/" << l << " segment " << i;
      }
    }
  // Both lanes of road 0 are joined to road 1 from their ends.
  for (const Vector3& end : {Vector3{0.0f, lift, 200.0f}, Vector3{4.0f, lift, 200.0f}})
    EXPECT_TRUE(std::any_of(drawn().lines.begin(), drawn().lines.end(),
                            [&](const DebugLine& line) {
                              return Vector3::Distance(line.from, end) < 1e-3f && line.to.z > 200.0f &&
                                     std::fabs(line.to.x) < 1e-3f;
                            }))
        << "joint from " << end.x;

  // One label per vehicle, in its mode's colour, plus the budget read-out.
  EXPECT_EQ(drawn().texts.size(), 4u);
  for (int id = 0; id < 3; ++id) {
    const DebugText* label = Label(id);
    ASSERT_NE(label, nullptr) << id;
    const int mode = Record(id).CalculationMode;
    EXPECT_EQ(label->text.substr(0, 5), "#" + std::to_string(id) + " m" + std::to_string(mode))
        << label->text;
    EXPECT_EQ(label->color, TrafficDebugView::ModeColor(mode)) << id;
  }

  Toggle();
  EXPECT_FALSE(view->showing());
  EXPECT_TRUE(drawn().empty());
  rt.Frames(3);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(TrafficDebugViewTest, NearVehiclesShowTheirModeTheirRoadRaysAndTheBudget) {
  BuildNetwork();
  Spawn(0, 0, 0.5f);
  Spawn(0, 1, 0.5f);
  PlacePlayer({2.0f, 0.0f, 95.0f});
  rt.Frames(2);
  Toggle();
  // The view starts listening in the frame of the key press, after the traffic
  // may have cast; from the next frame on it sees every ray.
  rt.Frames(1);
  // Rays are cast every second or third alignment: look at a few frames.
  int rays = 0;
  for (int frame = 0; frame < 6; ++frame) {
    const int lines = RayLines();
    EXPECT_EQ(lines, manager->RaycastsThisFrame) << "frame " << frame;
    rays += lines;
    for (int id = 0; id < 2; ++id) {
      const DebugText* label = Label(id);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text.substr(0, 5), "#" + std::to_string(id) + " m0") << label->text;
      EXPECT_EQ(label->color, TrafficDebugView::ModeColor(0));
    }
    const std::string budget = "road rays " + std::to_string(manager->RaycastsThisFrame) + " / " +
                               std::to_string(manager->MaxRaycastsPerFrame);
    EXPECT_TRUE(std::any_of(drawn().texts.begin(), drawn().texts.end(), [&](const DebugText& t) {
      return t.text.rfind(budget, 0) == 0;
    })) << budget;
    rt.Frames(1);
  }
  EXPECT_GT(rays, 0);
}

TEST_F(TrafficDebugViewTest, ABlockedVehicleShowsItsReasonAndTheWindowAhead) {
  BuildNetwork();
  // 4 m apart on one lane: the rear one waits for the one in front.
  const int front = Spawn(0, 0, 0.52f);
  const int rear = Spawn(0, 0, 0.5f);
  rt.Frames(2);
  ASSERT_EQ(Record(rear).LastBlockageReason, BlockageType::AI);
  Toggle();
  const DebugText* label = Label(rear);
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->text.find(" AI"), std::string::npos) << label->text;
  ASSERT_NE(Label(front), nullptr);
  EXPECT_EQ(Label(front)->text.find(" AI"), std::string::npos) << Label(front)->text;
  // The window runs from the rear vehicle one spacing along its lane.
  const LaneBezierHandler& curve = *Lane(0, 0).Bezier;
  const float t = Record(rear).VehicleProgress;
  const float end = t + manager->DistanceBetweenVehicles / curve.CachedLength;
  const Vector3 windowEnd =
      curve.GetPosition(end, true) + Vector3{0.0f, 2.0f * TrafficDebugView::kLift, 0.0f};
  EXPECT_TRUE(std::any_of(drawn().lines.begin(), drawn().lines.end(),
                          [&](const DebugLine& l) { return Vector3::Distance(l.to, windowEnd) < 0.01f; }));
}

}  // namespace
}  // namespace pc

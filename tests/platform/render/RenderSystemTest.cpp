/*
 * Moves one box around a camera and checks which renderers each camera sees, which visibility
 * events follow and what the backend is handed. Visibility is decided during a frame, so tests
 * change the scene, run rt.Frames and then read isVisible or the collected events. The watcher on
 * the box writes into a list owned by the fixture, and TakeEvents empties that list between steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/render/HeadlessRenderBackend.h"
#include "platform/render/Render.h"

namespace pc {
namespace {

struct Watcher : Component {
  explicit Watcher(std::vector<std::string>& sink) : events(&sink) {}
  std::vector<std::string>* events;  // outlives the component, so a destroyed object can be checked
  void OnBecameVisible() override { events->push_back("visible"); }
  void OnBecameInvisible() override { events->push_back("invisible"); }
};

// A camera at the origin looking along +z and one box the test moves about.
class RenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [this](Scene& s) {
      SceneObject& cam = s.CreateObject("Main Camera");
      cam.SetTag("MainCamera");
      camera = &cam.AddComponent<Camera>();
      box = &s.CreateObject("cone");
      box->SetLayer("Props");
      renderer = &box->AddComponent<MeshRenderer>(MeshBuilder::Box(), std::make_shared<Material>("Cone"));
      watcher = &box->AddComponent<Watcher>(events);
    });
  }
  void PlaceAt(const Vector3& p) { box->node().SetPosition(p); }
  // Hands over the events and leaves the list empty, so each check sees just what was raised since
  // the previous call.
  std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

  // Declared before rt, so it is destroyed after it. A watcher called while the runtime shuts down
  // still has a list to write to.
  std::vector<std::string> events;
  test::HeadlessRuntime rt;
  Camera* camera = nullptr;
  SceneObject* box = nullptr;
  MeshRenderer* renderer = nullptr;
  Watcher* watcher = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(RenderSystemTest, VisibilityEventsAreRaisedOncePerChange) {
  PlaceAt({0, 0, 10});
  EXPECT_FALSE(renderer->isVisible());  // nothing decided before the first pass
  // Three frames but a single expected event: staying visible must not raise it again.
  rt.Frames(3);
  EXPECT_TRUE(renderer->isVisible());
  EXPECT_EQ(TakeEvents(), Events{"visible"});

  PlaceAt({0, 0, -10});  // behind the camera
  rt.Frames(3);
  EXPECT_FALSE(renderer->isVisible());
  EXPECT_EQ(TakeEvents(), Events{"invisible"});

  PlaceAt({0, 0, 10});
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"visible"});
}

TEST_F(RenderSystemTest, EveryComponentOfTheObjectHearsItEvenWhenDisabled) {
  // Visibility events go to disabled components too, unlike what one might expect from other
  // callbacks.
  watcher->SetEnabled(false);
  PlaceAt({0, 0, 10});
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"visible"});
}

TEST_F(RenderSystemTest, FrustumAndCullingMaskDecideWhatACameraSees) {
  struct Case {
    const char* what;
    Vector3 position;
    bool visible;
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, 10}, true},
      {"just past the near plane", {0, 0, 0.5f}, true},
      {"behind", {0, 0, -10}, false},
      {"far to the right", {40, 0, 10}, false},
      {"at the edge of the view, partly inside", {10.2f, 0, 10}, true},
      {"far above", {0, 30, 10}, false},
      {"just inside the far plane", {0, 0, 1000.4f}, true},
      {"beyond the far plane", {0, 0, 1001}, false},
  };
  // The same box is reused, so each case also starts from the visibility the previous one left.
  // The far pair brackets the limit: at 1000.4 part of the box is still in range, at 1001 none of
  // it is.
  for (const Case& c : cases) {
    PlaceAt(c.position);
    rt.Frames(1);
    EXPECT_EQ(renderer->isVisible(), c.visible) << c.what;
  }
  // Back to a spot already shown to be visible, so only the mask can explain the change below. The
  // mask clears the single bit of the Props layer.
  PlaceAt({0, 0, 10});
  camera->cullingMask = ~Layers::Bit(Layers::NameToLayer("Props"));
  rt.Frames(1);
  EXPECT_FALSE(renderer->isVisible()) << "layer masked out";
}

TEST_F(RenderSystemTest, PerLayerCullDistancesLimitTheirLayerOnly) {
  const int props = Layers::NameToLayer("Props");
  struct Case {
    const char* what;
    float distance;
    bool spherical;
    Vector3 position;
    bool visible;
  };
  // The last three cases share one position, 40 deep and 30 to the side, which is 50 from the
  // camera. A planar limit of 45 compares the depth of 40 and keeps the box, a spherical one
  // compares 50 and drops it, and a spherical 55 keeps it again.
  const Case cases[] = {
      {"inside the distance", 50, false, {0, 0, 40}, true},
      {"outside the distance", 50, false, {0, 0, 60}, false},
      {"0 means the far clip plane", 0, false, {0, 0, 900}, true},
      {"0 still ends at the far clip plane", 0, false, {0, 0, 1100}, false},
      {"a distance past the far clip plane changes nothing", 2000, false, {0, 0, 1100}, false},
      {"planar: depth along the view counts", 45, false, {30, 0, 40}, true},
      {"spherical: distance from the camera counts", 45, true, {30, 0, 40}, false},
      {"spherical: inside the sphere", 55, true, {30, 0, 40}, true},
  };
  for (const Case& c : cases) {
    // Cleared on each round so no limit from an earlier case remains. The array is indexed by
    // layer number.
    camera->layerCullDistances = {};
    camera->layerCullDistances[static_cast<size_t>(props)] = c.distance;
    camera->layerCullSpherical = c.spherical;
    PlaceAt(c.position);
    rt.Frames(1);
    EXPECT_EQ(renderer->isVisible(), c.visible) << c.what;
  }

  // A limit on another layer leaves this one alone.
  camera->layerCullDistances = {};
  camera->layerCullDistances[static_cast<size_t>(Layers::NameToLayer("Buildings"))] = 10;
  camera->layerCullSpherical = false;
  PlaceAt({0, 0, 60});
  rt.Frames(1);
  EXPECT_TRUE(renderer->isVisible());
}

TEST_F(RenderSystemTest, ADisabledRendererBecomesInvisibleAndIsDecidedAgainWhenEnabled) {
  PlaceAt({0, 0, 10});
  rt.Frames(1);
  TakeEvents();

  // Disabling takes effect as a visibility change, with one event over two frames. Enabling alone
  // does not bring visibility back, because a pass has to decide it first.
  renderer->SetEnabled(false);
  rt.Frames(2);
  EXPECT_FALSE(renderer->isVisible());
  EXPECT_EQ(TakeEvents(), Events{"invisible"});

  renderer->SetEnabled(true);
  EXPECT_FALSE(renderer->isVisible());  // until the next pass
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"visible"});

  // Switching off the whole object gives the same pair of events as disabling the renderer.
  box->SetActive(false);
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"invisible"});
  box->SetActive(true);
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"visible"});
}

TEST_F(RenderSystemTest, ARendererNoEnabledCameraSeesIsInvisible) {
  PlaceAt({0, 0, 10});
  rt.Frames(1);
  TakeEvents();
  camera->SetEnabled(false);
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"invisible"});

  // A second camera looking the other way sees it once it turns round.
  SceneObject& other = rt.scene().CreateObject("rear view");
  // Turned by 180 degrees it looks along -z, away from the box at z = 10. The box was already
  // invisible, so no event is expected until the camera turns back.
  other.node().SetEulerAngles({0, 180, 0});
  other.AddComponent<Camera>();
  rt.Frames(1);
  EXPECT_TRUE(TakeEvents().empty());
  other.node().SetEulerAngles({0, 0, 0});
  rt.Frames(1);
  EXPECT_EQ(TakeEvents(), Events{"visible"});
}

TEST_F(RenderSystemTest, MainCameraIsTheEnabledOneTaggedMainCameraElseTheFirstEnabled) {
  // This camera has no tag, so it is chosen only once the tagged one is disabled. Deactivating its
  // object rules it out as well, which leaves null.
  Camera& other = rt.scene().CreateObject("minimap").AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), camera);
  camera->SetEnabled(false);
  EXPECT_EQ(Camera::main(), &other);
  other.owner().SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

// Keeps a copy of every frame so the test can look at it after drawing. The views hold plain
// pointers, so the scene objects must still exist when they are read.
struct FrameLog : RenderBackend {
  std::vector<RenderFrame> frames;
  void Draw(const RenderFrame& frame) override { frames.push_back(frame); }
};

TEST_F(RenderSystemTest, TheBackendGetsEachCamerasViewInDepthOrderWithLitFlares) {
  PlaceAt({0, 0, 10});
  SceneObject& overlay = rt.scene().CreateObject("overlay");
  Camera& second = overlay.AddComponent<Camera>();
  // Created after the main camera but with a lower depth, so its view must come first. The empty
  // mask shows that a camera seeing nothing still gets a view.
  second.depth = -1;
  second.cullingMask = 0;
  LensFlare& lit = rt.scene().CreateObject("light 0").AddComponent<LensFlare>();
  LensFlare& dark = rt.scene().CreateObject("light 1").AddComponent<LensFlare>();
  dark.brightness = 0;

  auto log = std::make_unique<FrameLog>();
  // Ownership moves to the render system below. This pointer stays usable as long as that backend
  // remains installed.
  FrameLog* frames = log.get();
  RenderSystem::Ensure().SetBackend(std::move(log));
  rt.Frames(1);
  ASSERT_EQ(frames->frames.size(), 1u);
  const RenderFrame& f = frames->frames[0];
  ASSERT_EQ(f.views.size(), 2u);
  EXPECT_EQ(f.views[0].camera, &second);
  EXPECT_TRUE(f.views[0].renderers.empty());
  EXPECT_EQ(f.views[1].camera, camera);
  EXPECT_EQ(f.views[1].renderers, std::vector<MeshRenderer*>{renderer});
  EXPECT_EQ(f.lensFlares, std::vector<LensFlare*>{&lit});
}

TEST_F(RenderSystemTest, DestroyedRenderersLeaveTheListsAndRaiseNothing) {
  PlaceAt({0, 0, 10});
  rt.Frames(1);
  TakeEvents();
  // A second renderer, so the list can be checked for keeping the right entry and not just for
  // becoming empty.
  SceneObject& spare = rt.scene().CreateObject("spare");
  spare.AddComponent<MeshRenderer>(MeshBuilder::Quad());
  EXPECT_EQ(RenderSystem::renderers().size(), 2u);
  Destroy(*box);
  rt.Frames(2);
  // The box was visible when destroyed, yet no invisible event may follow.
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(RenderSystem::renderers(), std::vector<MeshRenderer*>{spare.GetComponent<MeshRenderer>()});
  // One frame before the destruction and two after it make 3.
  EXPECT_EQ(static_cast<HeadlessRenderBackend&>(RenderSystem::Ensure().backend()).framesDrawn(), 3);
}

}  // namespace
}  // namespace pc

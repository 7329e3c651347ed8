/*
 * Checks that a component on the camera's object turns a list of layer names and distances into
 * the camera's per-layer culling distances, and that drawing follows them. Each test loads a scene
 * whose list is filled in before the component wakes, then compares the whole array of distances.
 * Some tests also place boxes straight ahead, run one frame and ask which are visible. A distance
 * of 0 stands for a layer without a limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/core/Layers.h"
#include "platform/render/Render.h"
#include "props/LimitRenderDistance.h"

namespace pc {
namespace {

using Distances = std::array<float, Layers::kCount>;

class LimitRenderDistanceTest : public ::testing::Test {
 protected:
  // A camera at the origin looking along +z with the given limits, woken with the scene.
  Camera& Build(std::vector<LayerRenderLimitData> limits) {
    // The camera pointer is set only when a camera was asked for, so a test without one must call
    // Load directly.
    Load(std::move(limits), true);
    return *camera;
  }
  void Load(std::vector<LayerRenderLimitData> limits, bool withCamera) {
    rt.Load("S", [&](Scene& s) {
      SceneObject& cam = s.CreateObject("MainCamera");
      if (withCamera) camera = &cam.AddComponent<Camera>();
      component = &cam.AddComponent<LimitRenderDistance>();
      // The list has to be in place before the scene wakes, because the component applies it at
      // that moment.
      component->RenderLimitData = std::move(limits);
    });
  }
  MeshRenderer& Thing(const char* layer, float z) {
    SceneObject& o = rt.scene().CreateObject(std::string(layer) + " thing");
    o.SetLayer(layer);
    // Everything sits on the camera's axis, so only the distance decides whether it is drawn.
    o.node().SetPosition({0, 0, z});
    return o.AddComponent<MeshRenderer>(MeshBuilder::Box(), std::make_shared<Material>("Box"));
  }

  test::HeadlessRuntime rt;
  Camera* camera = nullptr;
  LimitRenderDistance* component = nullptr;
};

TEST_F(LimitRenderDistanceTest, EachListedLayerGetsItsDistanceAndTheLaterEntryWins) {
  Camera& cam = Build({{"Props", 50.0f}, {"Buildings", 400.0f}, {"Props", 80.0f}});
  EXPECT_EQ(component->SelfCamera.get(), &cam);
  // Starts with zeros and is compared as a whole, so a distance written to an unlisted layer fails
  // the test too.
  Distances expected{};
  expected[static_cast<size_t>(Layers::NameToLayer("Props"))] = 80.0f;
  expected[static_cast<size_t>(Layers::NameToLayer("Buildings"))] = 400.0f;
  EXPECT_EQ(cam.layerCullDistances, expected);

  // What the camera then draws: props up to 80 m, buildings to 400 m.
  MeshRenderer& nearProp = Thing("Props", 70.0f);
  MeshRenderer& farProp = Thing("Props", 100.0f);
  // The same 100 m that hides a prop is within the 400 m for buildings.
  MeshRenderer& building = Thing("Buildings", 100.0f);
  // Visibility is worked out while a frame is drawn, so one must run before it is read.
  rt.Frames(1);
  EXPECT_TRUE(nearProp.isVisible());
  EXPECT_FALSE(farProp.isVisible());
  EXPECT_TRUE(building.isVisible());
}

TEST_F(LimitRenderDistanceTest, AnEmptyListLimitsNoLayer) {
  Camera& cam = Build({});
  // All distances stay 0, and the prop 900 m away is still drawn.
  EXPECT_EQ(cam.layerCullDistances, Distances{});
  MeshRenderer& prop = Thing("Props", 900.0f);
  rt.Frames(1);
  EXPECT_TRUE(prop.isVisible()) << "up to the far plane";
}

TEST_F(LimitRenderDistanceTest, ANameThatIsNoLayerIsSkippedWithOneLineAndTheOthersApply) {
  // The valid entry comes last on purpose: a bad name must not end the loop before it. The empty
  // name is treated like an unknown one.
  Camera& cam = Build({{"Nowhere", 10.0f}, {"", 20.0f}, {"Props", 60.0f}});
  Distances expected{};
  expected[static_cast<size_t>(Layers::NameToLayer("Props"))] = 60.0f;
  EXPECT_EQ(cam.layerCullDistances, expected);
  EXPECT_EQ(rt.log.Count("no layer is named \"Nowhere\""), 1);
  EXPECT_EQ(rt.log.Count("no layer is named \"\""), 1);
}

TEST_F(LimitRenderDistanceTest, WithoutACameraItLogsItsErrorNamingTheObject) {
  Load({{"Props", 60.0f}}, false);
  EXPECT_FALSE(component->SelfCamera);
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "LimitRenderDistance was not attached to a camera!"));
  // The object's name appears in exactly one line, so nothing else complains about it.
  EXPECT_EQ(rt.log.Count("\"MainCamera\""), 1);
}

}  // namespace
}  // namespace pc

/*
 * Checks how the SceneManager changes scenes: at once, at the end of a frame, or in the background
 * with the switch held back. Scenes are registered by name with a builder function, and each test
 * loads one, asks for another and steps frames to see which is active. Failed loads must leave the
 * current scene in place, and objects marked to survive must keep running after the change.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"

namespace pc {
namespace {

struct Counter : Component {
  // Points at a count owned by the test, because the component is gone when the count is read.
  // Null means nobody is counting.
  int* destroyed = nullptr;
  int updates = 0;
  void Update() override { ++updates; }
  void OnDestroy() override {
    if (destroyed) ++*destroyed;
  }
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.runtime.scenes().Register("Garage", [](Scene& s) { s.CreateObject("MenuRoot"); });
    rt.runtime.scenes().Register("GamePlay", [](Scene& s) { s.CreateObject("CityRoot"); });
  }
  SceneManager& scenes() { return rt.runtime.scenes(); }
  test::HeadlessRuntime rt;
};

TEST_F(SceneTest, LoadSceneReplacesTheActiveSceneAtTheEndOfTheFrame) {
  ASSERT_TRUE(scenes().LoadSceneImmediate("Garage"));
  EXPECT_EQ(scenes().activeSceneName(), "Garage");
  // Only asks for the change; the name stays "Garage" until the frame has run.
  scenes().LoadScene("GamePlay");
  EXPECT_EQ(scenes().activeSceneName(), "Garage");
  rt.Frames(1);
  EXPECT_EQ(scenes().activeSceneName(), "GamePlay");
  EXPECT_NE(scenes().activeScene()->Find("CityRoot"), nullptr);
  EXPECT_EQ(scenes().activeScene()->Find("MenuRoot"), nullptr);
}

TEST_F(SceneTest, UnknownSceneLogsAnErrorAndChangesNothing) {
  scenes().LoadSceneImmediate("Garage");
  scenes().LoadScene("Nowhere");
  rt.Frames(1);
  EXPECT_EQ(scenes().activeSceneName(), "Garage");
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "Nowhere"));
  // The background load reports an unknown name by returning null, so callers must check before
  // using the operation.
  EXPECT_EQ(scenes().LoadSceneAsync("Nowhere"), nullptr);
}

TEST_F(SceneTest, ASceneWhoseBuilderFailsIsNotActivated) {
  // The builder throws when the scene is built, and the error ends up in the log instead of
  // reaching the caller.
  scenes().Register("Broken", [](Scene&) { throw std::runtime_error("map file is truncated"); });
  scenes().LoadSceneImmediate("Garage");
  scenes().LoadScene("Broken");
  rt.Frames(1);
  EXPECT_EQ(scenes().activeSceneName(), "Garage");
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "map file is truncated"));
}

TEST_F(SceneTest, HeldBackgroundLoadSwitchesOnlyWhenReleased) {
  scenes().LoadSceneImmediate("Garage");
  auto op = scenes().LoadSceneAsync("GamePlay");
  ASSERT_NE(op, nullptr);
  // Has to be set before the next frame, or the load could finish and switch. While held, progress
  // stops at 0.9.
  op->allowSceneActivation = false;
  rt.Frames(30);
  EXPECT_EQ(scenes().activeSceneName(), "Garage");
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  op->allowSceneActivation = true;
  rt.Frames(1);
  EXPECT_EQ(scenes().activeSceneName(), "GamePlay");
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
}

TEST_F(SceneTest, ObjectMarkedToSurviveKeepsRunningAcrossSceneChanges) {
  int destroyed = 0;
  scenes().LoadSceneImmediate("Garage");
  SceneObject& keeper = scenes().activeScene()->CreateObject("AdManager");
  Counter& kc = keeper.AddComponent<Counter>();
  kc.destroyed = &destroyed;
  SceneObject& child = scenes().activeScene()->CreateObject("AdChild", &keeper.node());
  Ref<SceneObject> childRef(child);
  SceneObject& leaver = scenes().activeScene()->CreateObject("Leaver");
  Counter& lc = leaver.AddComponent<Counter>();
  lc.destroyed = &destroyed;
  // Refs turn empty when their object is destroyed, so they can be tested after the change, when
  // lc itself may no longer be used.
  Ref<Counter> keeperRef(kc), leaverRef(lc);

  scenes().DontDestroyOnLoad(keeper);
  scenes().LoadScene("GamePlay");
  rt.Frames(1);
  EXPECT_TRUE(keeperRef);
  // The child was never marked; it survives because its parent was.
  EXPECT_TRUE(childRef);
  EXPECT_FALSE(leaverRef);
  // Only the leaver's OnDestroy has run.
  EXPECT_EQ(destroyed, 1);
  int before = keeperRef->updates;
  rt.Frames(3);
  EXPECT_EQ(keeperRef->updates, before + 3);
  keeperRef->destroyed = nullptr;  // the survivor outlives this test's counter
}

TEST_F(SceneTest, FindObjectsOfTypeSeesActiveObjectsOnly) {
  scenes().LoadSceneImmediate("Garage");
  Scene& s = *scenes().activeScene();
  s.CreateObject("a").AddComponent<Counter>();
  SceneObject& b = s.CreateObject("b");
  b.AddComponent<Counter>();
  b.SetActive(false);
  EXPECT_EQ(s.FindObjectsOfType<Counter>().size(), 1u);
  EXPECT_EQ(s.FindObjectsOfType<Counter>(true).size(), 2u);
}

}  // namespace
}  // namespace pc

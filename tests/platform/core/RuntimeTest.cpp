/*
 * Pins down the order and timing of the runtime's work: component hooks, engine system phases,
 * fixed steps, delayed calls, routines, and the creation and destruction of objects. Recorder and
 * PhaseRecorder append their id and the hook's name to gEvents, and the tests compare that list
 * with the expected sequence. A scene is loaded first, which wakes its components, and then frames
 * of a chosen length are stepped by hand. Many tests clear the list in between, so that only the
 * events of the step under test remain.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/core/Time.h"

namespace pc {
namespace {

// Global because the recorders are created by scene builders and templates, out of the fixture's
// reach.
std::vector<std::string> gEvents;

struct Recorder : Component {
  std::string id;
  explicit Recorder(std::string name) : id(std::move(name)) {}
  void Awake() override { gEvents.push_back(id + ".Awake"); }
  void OnEnable() override { gEvents.push_back(id + ".OnEnable"); }
  void Start() override { gEvents.push_back(id + ".Start"); }
  void FixedUpdate() override { gEvents.push_back(id + ".FixedUpdate"); }
  void Update() override { gEvents.push_back(id + ".Update"); }
  void LateUpdate() override { gEvents.push_back(id + ".LateUpdate"); }
  void OnDisable() override { gEvents.push_back(id + ".OnDisable"); }
  void OnDestroy() override { gEvents.push_back(id + ".OnDestroy"); }
};

class RuntimeTest : public ::testing::Test {
 protected:
  // The list outlives each fixture, so events from an earlier test would otherwise be compared
  // here.
  void SetUp() override { gEvents.clear(); }
  test::HeadlessRuntime rt;
};

TEST_F(RuntimeTest, HooksRunAwakeThenStartThenFixedUpdateThenUpdateThenLateUpdate) {
  rt.Load("S", [](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
  // Awake and OnEnable run during Load, while Start waits for the first frame.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  gEvents.clear();
  // The default frame of 0.02 s equals one fixed step, hence exactly one FixedUpdate.
  rt.Frames(1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

// Logs each frame phase it is called in, with the clocks it sees there.
struct PhaseRecorder : EngineSystem {
  std::string id;
  explicit PhaseRecorder(std::string name) : id(std::move(name)) {}
  void OnStartOfFrame() override { gEvents.push_back(id + ".OnStartOfFrame"); }
  void OnFixedStep(float dt) override {
    gEvents.push_back(id + ".OnFixedStep");
    // Within a fixed step the scaled clocks read the fixed ones.
    EXPECT_TRUE(Time::inFixedTimeStep());
    EXPECT_EQ(dt, Time::fixedDeltaTime());
    EXPECT_EQ(Time::deltaTime(), Time::fixedDeltaTime());
    EXPECT_EQ(Time::time(), Time::fixedTime());
  }
  void OnLateFrame() override { gEvents.push_back(id + ".OnLateFrame"); }
  void OnRender() override { gEvents.push_back(id + ".OnRender"); }
};
// Systems are told apart by type, so a second PhaseRecorder would replace the first; this empty
// subclass can stand beside it.
struct OtherPhaseRecorder : PhaseRecorder {
  using PhaseRecorder::PhaseRecorder;
};

TEST_F(RuntimeTest, EngineSystemsRunInTheirFramePhasesInTheOrderTheyWereAdded) {
  rt.runtime.AddSystem<PhaseRecorder>("x");
  rt.runtime.AddSystem<OtherPhaseRecorder>("y");
  rt.Load("S", [](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
  // Drops the Awake and OnEnable that Load caused.
  gEvents.clear();
  rt.Frames(1, 0.05f);  // two fixed steps
  // 0.05 s holds two steps of 0.02, so the fixed group appears twice before the single Update.
  // Within a phase, the components' hooks come before the systems, and the systems keep the order
  // in which they were added.
  EXPECT_EQ(gEvents, (std::vector<std::string>{
                         "x.OnStartOfFrame", "y.OnStartOfFrame", "a.Start",              //
                         "a.FixedUpdate", "x.OnFixedStep", "y.OnFixedStep",              //
                         "a.FixedUpdate", "x.OnFixedStep", "y.OnFixedStep", "a.Update",  //
                         "a.LateUpdate", "x.OnLateFrame", "y.OnLateFrame", "x.OnRender", "y.OnRender"}));
  EXPECT_FALSE(Time::inFixedTimeStep());
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f) << "outside the fixed steps, the frame's scaled time";
}

TEST_F(RuntimeTest, AddingASystemOfATypeTheRuntimeHasReplacesItInItsPlace) {
  // The engine's own systems come first in the list, so this count is also the index of the next
  // one added.
  const size_t registered = rt.runtime.systems().size();
  EXPECT_GT(registered, 0u) << "the headless runtime registers the engine's systems";
  rt.runtime.AddSystem<PhaseRecorder>("old");
  rt.runtime.AddSystem<OtherPhaseRecorder>("y");
  // Same type as "old", so it takes over that slot: the list grows by two, not three, and "new"
  // still runs before "y" although it was added last.
  PhaseRecorder& fresh = rt.runtime.AddSystem<PhaseRecorder>("new");
  ASSERT_EQ(rt.runtime.systems().size(), registered + 2);
  EXPECT_EQ(rt.runtime.systems()[registered].get(), &fresh);
  EXPECT_EQ(rt.runtime.GetSystem<PhaseRecorder>(), &fresh);
  gEvents.clear();
  // A frame of zero length reaches no fixed step, which is why OnFixedStep is missing from the
  // expected list.
  rt.Frames(1, 0.0f);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"new.OnStartOfFrame", "y.OnStartOfFrame", "new.OnLateFrame",
                                               "y.OnLateFrame", "new.OnRender", "y.OnRender"}));
}

TEST_F(RuntimeTest, ComponentsThatDoNotOverrideAHookAreNotListedForIt) {
  struct OnlyUpdate : Component {
    void Update() override {}
  };
  EXPECT_EQ(HookMaskOf<OnlyUpdate>(), kHookUpdate);
  // Recorder also overrides Awake, OnEnable, Start, OnDisable and OnDestroy, but the mask holds
  // only the three update hooks.
  EXPECT_EQ(HookMaskOf<Recorder>(), kHookUpdate | kHookFixedUpdate | kHookLateUpdate);
}

TEST_F(RuntimeTest, FixedStepsFollowTheScaledAccumulator) {
  rt.Load("S", [](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
  auto count = [](const std::string& what) {
    int n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matches in the whole list since
    // the last clear.
    for (auto& e : gEvents) n += e == what;
    return n;
  };
  rt.Frames(1, 0.05f);  // 2 steps of 0.02, 0.01 carried
  EXPECT_EQ(count("a.FixedUpdate"), 2);
  rt.Frames(1, 0.01f);  // the carry completes a third
  EXPECT_EQ(count("a.FixedUpdate"), 3);
  gEvents.clear();
  // The earlier 0.05 + 0.01 s used up exactly three steps, so nothing is carried into this part.
  Time::SetTimeScale(0.5f);
  rt.Frames(2, 0.02f);  // 0.02 of game time: one step
  EXPECT_EQ(count("a.FixedUpdate"), 1);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.02f);
  // Scaling makes fixed steps rarer, not shorter: each one still advances 0.02 s.
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
}

struct Ticker : Component {
  std::vector<double> ticks;
  std::vector<double> once;
  void Start() override {
    // The name is the key that IsInvoking and CancelInvoke look for. The first number is the delay
    // before the first call, the second the period.
    InvokeRepeating(
        "tick", [this] { ticks.push_back(Time::time()); }, 1.0f, 1.0f);
    Invoke(
        "once", [this] { once.push_back(Time::time()); }, 0.5f);
  }
};

TEST_F(RuntimeTest, RepeatingCallFirstTicksAfterItsDelayThenEveryPeriod) {
  Ticker* t = nullptr;
  rt.Load("S", [&](Scene& s) { t = &s.CreateObject("t").AddComponent<Ticker>(); });
  rt.Frames(1);  // Start at t = 0.02
  // This runs to t = 3.52, which takes in the ticks at 1.02, 2.02 and 3.02 but not the one due at
  // 4.02.
  rt.Seconds(3.5f);
  ASSERT_EQ(t->ticks.size(), 3u);
  EXPECT_NEAR(t->ticks[0], 1.02, 1e-4);
  EXPECT_NEAR(t->ticks[1], 2.02, 1e-4);
  EXPECT_NEAR(t->ticks[2], 3.02, 1e-4);
  ASSERT_EQ(t->once.size(), 1u);
  EXPECT_NEAR(t->once[0], 0.52, 1e-4);
  EXPECT_TRUE(t->IsInvoking("tick"));
  // A single call drops its name once it has fired; a repeating one keeps it until cancelled.
  EXPECT_FALSE(t->IsInvoking("once"));
  t->CancelInvoke("tick");
  // Without the cancel, ticks at 4.02 and 5.02 would fall within these two seconds.
  rt.Seconds(2.0f);
  EXPECT_EQ(t->ticks.size(), 3u);
}

// Has one counter for each kind of timed work. The delayed call, the first repeat and the
// routine's wait are all due 0.1 s after Start, so one stretch of time shows which of them moved.
struct Everything : Component {
  int updates = 0;
  int fixed = 0;
  int delayed = 0;
  int repeats = 0;
  int routineSteps = 0;
  void Start() override {
    Invoke(
        "d", [this] { ++delayed; }, 0.1f);
    InvokeRepeating(
        "r", [this] { ++repeats; }, 0.1f, 0.1f);
    StartRoutine(Run());
  }
  Routine Run() {
    co_await WaitForSeconds{0.1f};
    ++routineSteps;
  }
  void Update() override { ++updates; }
  void FixedUpdate() override { ++fixed; }
};

TEST_F(RuntimeTest, TimeScaleZeroHoldsScaledWorkWhileUpdateRuns) {
  Everything* e = nullptr;
  rt.Load("S", [&](Scene& s) { e = &s.CreateObject("e").AddComponent<Everything>(); });
  rt.Frames(1);
  Time::SetTimeScale(0.0f);
  // The first frame already ran a fixed step, so the count is compared with this value and not
  // with zero.
  int fixedBefore = e->fixed;
  rt.Seconds(5.0f);
  // Five seconds of unscaled time are 250 frames of 0.02 s, and Update runs in each, besides the
  // first frame.
  EXPECT_EQ(e->updates, 1 + 250);
  EXPECT_EQ(e->fixed, fixedBefore);
  EXPECT_EQ(e->delayed, 0);
  EXPECT_EQ(e->repeats, 0);
  EXPECT_EQ(e->routineSteps, 0);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
  Time::SetTimeScale(1.0f);
  // Long enough to pass the 0.1 s delays that were held, short enough that the second repeat at
  // 0.2 s is not reached.
  rt.Seconds(0.11f);
  EXPECT_EQ(e->delayed, 1);
  EXPECT_EQ(e->repeats, 1);
  EXPECT_EQ(e->routineSteps, 1);
  EXPECT_GT(e->fixed, fixedBefore);
}

TEST_F(RuntimeTest, DestroyIsDeferredAndRefsReadEmptyAfterTheFrame) {
  struct Killer : Component {
    Ref<SceneObject> victim;
    bool seenDuringFrame = false;
    void Update() override {
      if (!victim) return;
      Destroy(*victim);
      // Read straight after Destroy: the object lives on until the frame ends, so the Ref still
      // holds. In the next frame the guard above finds it empty.
      seenDuringFrame = static_cast<bool>(victim);
    }
  };
  Killer* k = nullptr;
  Ref<Recorder> rec;
  rt.Load("S", [&](Scene& s) {
    SceneObject& v = s.CreateObject("victim");
    rec = &v.AddComponent<Recorder>("v");
    // Only the parent is destroyed by hand; the child must go with it and get its own OnDestroy.
    s.CreateObject("child", &v.node()).AddComponent<Recorder>("c");
    k = &s.CreateObject("killer").AddComponent<Killer>();
    k->victim = &v;
  });
  rt.Frames(1);
  EXPECT_TRUE(k->seenDuringFrame);
  EXPECT_FALSE(rec);
  EXPECT_FALSE(k->victim);
  EXPECT_EQ(rt.scene().Find("child"), nullptr);
  EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "c.OnDestroy"), gEvents.end());
  rt.Frames(1);  // nothing left pointing at freed memory
}

TEST_F(RuntimeTest, DelayedDestroyWaitsOnTheScaledClock) {
  Ref<SceneObject> obj;
  rt.Load("S", [&](Scene& s) { obj = &s.CreateObject("o"); });
  Destroy(*obj, 1.0f);
  // The deadline of 1.0 s lies between the two checks, at 0.9 and 1.1 s.
  rt.Seconds(0.9f);
  EXPECT_TRUE(obj);
  rt.Seconds(0.2f);
  EXPECT_FALSE(obj);
}

TEST_F(RuntimeTest, DeactivationRunsOnDisableAndReactivationOnEnableOnly) {
  SceneObject* parent = nullptr;
  rt.Load("S", [&](Scene& s) {
    parent = &s.CreateObject("p");
    SceneObject& child = s.CreateObject("c", &parent->node());
    child.AddComponent<Recorder>("c");
  });
  rt.Frames(1);
  gEvents.clear();
  parent->SetActive(false);
  // The hook runs inside SetActive, without waiting for a frame, and reaches the child through its
  // parent. The child's own switch stays on, which is why activeSelf and activeInHierarchy differ.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"c.OnDisable"}));
  EXPECT_FALSE(rt.scene().Find("c")->activeInHierarchy());
  EXPECT_TRUE(rt.scene().Find("c")->activeSelf());
  rt.Frames(1);
  EXPECT_EQ(gEvents.size(), 1u);  // no Update while inactive
  parent->SetActive(true);
  EXPECT_EQ(gEvents.back(), "c.OnEnable");
}

TEST_F(RuntimeTest, ComponentsOfAnInactiveObjectWakeWhenItIsFirstActivated) {
  SceneObject* o = nullptr;
  rt.Load("S", [&](Scene& s) {
    o = &s.CreateObject("o");
    // Must come before AddComponent: on an active object the component would wake at once.
    o->SetActive(false);
    o->AddComponent<Recorder>("o");
  });
  rt.Frames(2);
  EXPECT_TRUE(gEvents.empty());
  o->SetActive(true);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"o.Awake", "o.OnEnable"}));
  rt.Frames(1);
  // The third event: Start follows in the next frame, directly after the two hooks run by
  // SetActive.
  EXPECT_EQ(gEvents[2], "o.Start");
}

TEST_F(RuntimeTest, InstantiatedObjectsWakeAtOnceAndStartNextFrame) {
  Template carTemplate("Car", [](SceneObject& root) {
    root.AddComponent<Recorder>("car");
    // Created through the root's own scene and parented to it, so the wheel moves and wakes
    // together with the car.
    SceneObject& wheel = root.scene()->CreateObject("Wheel", &root.node());
    wheel.node().SetLocalPosition({1, 0, 2});
    wheel.AddComponent<Recorder>("wheel");
  });
  rt.Load("S", [](Scene&) {});
  rt.Frames(1);
  SceneObject& car = Instantiate(carTemplate, {10, 0, 0}, Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"car.Awake", "car.OnEnable", "wheel.Awake", "wheel.OnEnable"}));
  // A yaw of 90 degrees turns +z into +x and +x into -z, so the local offset (1, 0, 2) becomes (2,
  // 0, -1). Adding the car's (10, 0, 0) gives (12, 0, -1).
  Vector3 wheelPos = car.node().Find("Wheel")->position();
  EXPECT_NEAR(wheelPos.x, 12.0f, 1e-4f);
  EXPECT_NEAR(wheelPos.z, -1.0f, 1e-4f);
  gEvents.clear();
  rt.Frames(1);
  EXPECT_EQ(gEvents[0], "car.Start");
}

TEST_F(RuntimeTest, TemplatePrototypeExposesSettingsWithoutWaking) {
  struct Settings : Component {
    float speed = 0;
    void Awake() override { gEvents.push_back("woke"); }
  };
  Template t("Van", [](SceneObject& root) { root.AddComponent<Settings>().speed = 12.5f; });
  // Reads the values the builder sets without placing an object in the game; no scene is loaded in
  // this test.
  Settings* s = t.Prototype().GetComponent<Settings>();
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->speed, 12.5f);
  EXPECT_TRUE(gEvents.empty());
}

}  // namespace
}  // namespace pc

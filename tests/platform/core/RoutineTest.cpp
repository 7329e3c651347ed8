/*
 * Checks how a component's routines start, wait, finish and get cut short, with the test stepping
 * the frames by hand. Sequencer's Main passes through one kind of wait after another and notes
 * each point it reaches in steps, so the last entry tells where the routine is suspended. The
 * RoutineHandle and the scheduler's routine count show whether it has ended. A default frame lasts
 * 0.02 s, which the frame counts below rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/core/Time.h"

namespace pc {
namespace {

struct Sequencer : Component {
  std::vector<std::string> steps;
  bool flag = false;
  RoutineHandle child;

  Routine Main() {
    steps.push_back("begin@" + std::to_string(Time::frameCount()));
    co_await NextFrame{};
    steps.push_back("next@" + std::to_string(Time::frameCount()));
    co_await WaitForSeconds{1.0f};
    steps.push_back("second");
    co_await WaitUntil{[this] { return flag; }};
    steps.push_back("flag");
    co_await StartRoutine(Child());
    steps.push_back("after child");
    co_await EndOfFrame{};
    steps.push_back("end of frame");
  }
  Routine Child() {
    steps.push_back("child begins");
    co_await WaitForSeconds{0.5f};
    steps.push_back("child ends");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  Sequencer& Make() {
    // Load runs the builder before it returns, so seq is set by the time it is dereferenced.
    rt.Load("S", [this](Scene& s) { seq = &s.CreateObject("seq").AddComponent<Sequencer>(); });
    return *seq;
  }
  test::HeadlessRuntime rt;
  Sequencer* seq = nullptr;
};

TEST_F(RoutineTest, WaitsForFramesSecondsConditionsChildrenAndTheEndOfFrame) {
  Sequencer& s = Make();
  RoutineHandle h = s.StartRoutine(s.Main());
  // The body runs up to its first co_await inside StartRoutine itself, before any frame has
  // passed.
  EXPECT_EQ(s.steps, (std::vector<std::string>{"begin@0"}));
  rt.Frames(1);
  EXPECT_EQ(s.steps.back(), "next@1");
  // 0.98 s is 49 frames, one short of the one-second wait that began in frame 1; the next frame
  // completes it.
  rt.Seconds(0.98f);
  EXPECT_EQ(s.steps.back(), "next@1");
  rt.Frames(1);
  EXPECT_EQ(s.steps.back(), "second");
  rt.Frames(10);
  EXPECT_EQ(s.steps.back(), "second");
  s.flag = true;
  rt.Frames(1);
  EXPECT_EQ(s.steps.back(), "child begins");
  rt.Seconds(0.5f);
  EXPECT_FALSE(h.done());
  // After the child's half second, two more frames are enough for Main to resume and get through
  // its end-of-frame wait.
  rt.Frames(2);
  EXPECT_TRUE(h.done());
  EXPECT_EQ(s.steps.back(), "end of frame");
  EXPECT_EQ(rt.runtime.scheduler().routineCount(), 0u);
}

TEST_F(RoutineTest, RoutinesEndWithTheirObject) {
  Sequencer& s = Make();
  RoutineHandle h = s.StartRoutine(s.Main());
  rt.Frames(1);
  // Do not touch s after the next frame, since it goes with its object; the checks use only the
  // handle and the scheduler.
  Destroy(s.owner());
  rt.Frames(100);
  EXPECT_TRUE(h.done());
  EXPECT_EQ(rt.runtime.scheduler().routineCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItsRoutines) {
  Sequencer& s = Make();
  RoutineHandle h = s.StartRoutine(s.Main());
  rt.Frames(1);
  s.owner().SetActive(false);
  // Switching back on does not revive the routine: two seconds outlast its one-second wait, yet no
  // step is added.
  s.owner().SetActive(true);
  rt.Seconds(2.0f);
  EXPECT_TRUE(h.done());
  EXPECT_EQ(s.steps.back(), "next@1");
}

TEST_F(RoutineTest, StoppedRoutineNeverResumes) {
  Sequencer& s = Make();
  RoutineHandle h = s.StartRoutine(s.Main());
  s.StopRoutine(h);
  rt.Seconds(2.0f);
  EXPECT_EQ(s.steps.size(), 1u);
  EXPECT_TRUE(h.done());
}

TEST_F(RoutineTest, AnErrorInsideARoutineIsLoggedNotThrown) {
  struct Thrower : Component {
    Routine Run() {
      // Waiting a frame first makes the throw happen when the scheduler resumes the routine, not
      // inside StartRoutine.
      co_await NextFrame{};
      throw std::runtime_error("feed is not JSON");
    }
  };
  Thrower* t = nullptr;
  rt.Load("S", [&](Scene& sc) { t = &sc.CreateObject("t").AddComponent<Thrower>(); });
  RoutineHandle h = t->StartRoutine(t->Run());
  rt.Frames(2);
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "feed is not JSON"));
}

TEST_F(RoutineTest, WaitForOperationResumesWhenItCompletes) {
  struct Flag : Operation {
    bool done = false;
    bool isDone() const override { return done; }
  };
  struct Waiter : Component {
    bool resumed = false;
    Routine Run(std::shared_ptr<Operation> op) {
      co_await WaitFor(op);
      resumed = true;
    }
  };
  Waiter* w = nullptr;
  rt.Load("S", [&](Scene& sc) { w = &sc.CreateObject("w").AddComponent<Waiter>(); });
  // The test and the routine share this object, so setting done here is seen at the routine's next
  // check, with no call to wake it.
  auto op = std::make_shared<Flag>();
  w->StartRoutine(w->Run(op));
  rt.Frames(5);
  EXPECT_FALSE(w->resumed);
  op->done = true;
  rt.Frames(1);
  EXPECT_TRUE(w->resumed);
}

}  // namespace
}  // namespace pc

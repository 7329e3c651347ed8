#pragma once

#include <coroutine>
#include <functional>
#include <memory>

namespace pc {

class Component;

enum class RoutineWait { None, Seconds, SecondsRealtime, NextFrame, EndOfFrame, Until };

namespace detail {
struct RoutineState {
  bool done = false;
};
}  // namespace detail

// A timed routine: a C++20 coroutine that a component starts and the engine
// resumes after each wait. It belongs to its component's object: destroying
// or deactivating the object ends it. Main thread only.
class Routine {
 public:
  struct promise_type {
    RoutineWait wait = RoutineWait::None;
    double resumeAt = 0.0;
    long long frame = 0;
    std::function<bool()> until;
    std::shared_ptr<detail::RoutineState> state = std::make_shared<detail::RoutineState>();

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : mHandle(h) {}
  Routine(Routine&& o) noexcept : mHandle(o.mHandle) { o.mHandle = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(mHandle); }
  Handle Release() {
    Handle h = mHandle;
    mHandle = {};
    return h;
  }

 private:
  Handle mHandle;
};

// What StartRoutine returns: tells whether the routine has finished, and can be
// awaited by another routine (it resumes once this one is done or stopped).
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : mState(std::move(s)) {}
  bool done() const { return !mState || mState->done; }
  bool operator==(const RoutineHandle& o) const { return mState == o.mState; }

  bool await_ready() const noexcept { return done(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

 private:
  friend class Scheduler;
  std::shared_ptr<detail::RoutineState> mState;
};

// Waits on the scaled game clock: a time scale of 0 holds it.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits on the unscaled clock (runs during pause).
struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes after the Update pass of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after rendering.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes in the first frame (after Update) in which the condition holds.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition && condition(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// An engine operation that finishes later (a scene load, a web request).
class Operation {
 public:
  virtual ~Operation() = default;
  virtual bool isDone() const = 0;
};

// Awaits an operation's completion.
WaitUntil WaitFor(std::shared_ptr<Operation> op);

}  // namespace pc

/*
 * Implements the owning coroutine handle and the awaiters that suspend a routine. Each
 * await_suspend only records in the promise what the routine waits for and the frame in which it
 * began; resuming is left to whoever holds the handle. Clock waits store an absolute deadline,
 * condition waits store a predicate.
 */
#include "platform/core/Routine.h"

#include <exception>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pc {

void Routine::promise_type::unhandled_exception() {
  // A failing routine ends quietly with a line in the log; nothing is thrown into the frame loop.
  try {
    // Rethrows the exception being handled so that its type can be matched. Returning normally
    // then takes the coroutine to its final suspend point.
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine ended by an error: ") + e.what());
  } catch (...) {
    Log::Error("Routine ended by an error");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    // The frame held so far is destroyed before the new one is taken; the self-check above keeps a
    // routine from destroying the frame it is about to keep.
    if (mHandle) mHandle.destroy();
    mHandle = o.mHandle;
    o.mHandle = {};
  }
  return *this;
}

Routine::~Routine() {
  if (mHandle) mHandle.destroy();
}

void RoutineHandle::await_suspend(Routine::Handle h) const {
  auto state = mState;
  h.promise().wait = RoutineWait::Until;
  h.promise().frame = Time::frameCount() - 1;  // a finished child resumes its parent in the same pass
  // The predicate shares ownership of the state, so it stays readable after the child's own frame
  // is gone.
  h.promise().until = [state] { return !state || state->done; };
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  h.promise().wait = RoutineWait::Seconds;
  // With the clock at 10.0, a wait of 1.5 gives a deadline of 11.5.
  h.promise().resumeAt = Time::time() + seconds;
  h.promise().frame = Time::frameCount();
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  h.promise().wait = RoutineWait::SecondsRealtime;
  h.promise().resumeAt = Time::unscaledTime() + seconds;
  h.promise().frame = Time::frameCount();
}

void NextFrame::await_suspend(Routine::Handle h) const {
  h.promise().wait = RoutineWait::NextFrame;
  h.promise().frame = Time::frameCount();
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
  h.promise().wait = RoutineWait::EndOfFrame;
  h.promise().frame = Time::frameCount();
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  h.promise().wait = RoutineWait::Until;
  h.promise().frame = Time::frameCount();
  h.promise().until = condition;
}

WaitUntil WaitFor(std::shared_ptr<Operation> op) {
  // The captured pointer keeps the operation alive while it is awaited. A null operation counts as
  // done, so awaiting it does not suspend.
  return WaitUntil{[op] { return !op || op->isDone(); }};
}

}  // namespace pc

/*
 * Runs delayed calls, coroutines and timed destruction for components. Start resumes a routine at
 * once up to its first wait; after that RunDue resumes those whose wait is over, and RunEndOfFrame
 * handles the end-of-frame waits and late destroys. Stopping and cancelling only set flags,
 * because the code asking may itself be running from these lists. Sweep does the actual removal,
 * and only when mDepth shows that no callback or routine is on the stack.
 */
#include "platform/core/Scheduler.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Log.h"
#include "platform/core/Template.h"
#include "platform/core/Time.h"

namespace pc {

namespace {
// Frame times are sums of float steps: 50 steps of 0.02f fall a hair short of
// 1 s. Due times within this margin count as reached.
constexpr double kTimeSlack = 1e-5;
}  // namespace

void Scheduler::Invoke(Component& owner, std::string name, std::function<void()> call, double dueTime,
                       float period) {
  // The running order number breaks ties, so calls due at the same time run in the order they were
  // added.
  mCalls.push_back(
      Call{Ref<Component>(owner), std::move(name), std::move(call), dueTime, period, mNextOrder++});
}

void Scheduler::CancelInvoke(const Component& owner) {
  // Marked rather than erased, so a callback can cancel itself or others while RunDue is working.
  for (Call& c : mCalls)
    if (c.owner.get() == &owner) c.cancelled = true;
}

void Scheduler::CancelInvoke(const Component& owner, std::string_view name) {
  for (Call& c : mCalls)
    if (c.owner.get() == &owner && c.name == name) c.cancelled = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view name) const {
  for (const Call& c : mCalls)
    if (!c.cancelled && c.owner.get() == &owner && c.name == name) return true;
  return false;
}

bool Scheduler::IsInvoking(const Component& owner) const {
  for (const Call& c : mCalls)
    if (!c.cancelled && c.owner.get() == &owner) return true;
  return false;
}

void Scheduler::DestroyLater(SceneObject& obj, float delay) {
  mLateDestroys.push_back({Ref<SceneObject>(obj), Time::time() + delay});
}

RoutineHandle Scheduler::Start(Component& owner, Routine routine) {
  // From here the scheduler owns the coroutine frame and must destroy it, which Sweep or Clear
  // does.
  Routine::Handle h = routine.Release();
  if (!h) return {};
  RoutineHandle handle(h.promise().state);
  mRoutines.push_back(Task{Ref<Component>(owner), h, false});
  size_t index = mRoutines.size() - 1;
  if (!owner.owner().activeInHierarchy()) {
    // A routine cannot start on an inactive object.
    mRoutines[index].stopped = true;
    // The caller gets a handle that already reads as done; the frame itself is freed by a later
    // Sweep.
    h.promise().state->done = true;
    return handle;
  }
  Resume(mRoutines[index]);
  // Frees a routine that finished without waiting. When called from inside another routine or
  // callback this does nothing, and the outer pass sweeps later.
  Sweep();
  return handle;
}

void Scheduler::Stop(const RoutineHandle& handle) {
  for (Task& t : mRoutines) {
    if (t.handle && t.handle.promise().state == handle.mState) {
      // The frame cannot be destroyed here, since a routine may be stopping itself and still be
      // executing in it.
      t.stopped = true;
      t.handle.promise().state->done = true;
    }
  }
}

void Scheduler::StopAll(const Component& owner) {
  for (Task& t : mRoutines) {
    if (t.handle && t.owner.get() == &owner) {
      t.stopped = true;
      t.handle.promise().state->done = true;
    }
  }
}

void Scheduler::StopAllOf(const SceneObject& object) {
  for (const auto& c : object.components()) StopAll(*c);
}

bool Scheduler::OwnerCanRun(const Task& task) const {
  Component* c = task.owner.get();
  return c && !task.stopped && c->owner().activeInHierarchy() && !c->owner().destroying();
}

bool Scheduler::Resume(Task& task) {
  // Copied out because the routine may start others, which can reallocate mRoutines and leave the
  // task reference dangling.
  Routine::Handle h = task.handle;
  // Cleared so an old wait is not taken for a new one; a routine suspended with None is resumed on
  // the next RunDue.
  h.promise().wait = RoutineWait::None;
  ++mDepth;
  h.resume();
  --mDepth;
  if (h.done()) {
    h.promise().state->done = true;
    // Found again by handle: the resume may have started routines and moved the vector.
    for (Task& t : mRoutines)
      if (t.handle == h) t.stopped = true;
    return false;
  }
  return true;
}

void Scheduler::Sweep() {
  // Erasing during a nested run would shift the entries that RunDue and RunEndOfFrame index and
  // could destroy a running coroutine.
  if (mDepth > 0) return;
  for (Task& t : mRoutines) {
    // A null owner means the component is gone, so its routine ends with it.
    if (t.handle && (t.stopped || !t.owner)) {
      t.handle.promise().state->done = true;
      t.handle.destroy();
      t.handle = {};
    }
  }
  std::erase_if(mRoutines, [](const Task& t) { return !t.handle; });
  std::erase_if(mCalls, [](const Call& c) { return c.cancelled || !c.owner; });
}

void Scheduler::RunDue() {
  const double now = Time::time();
  const double realNow = Time::unscaledTime();
  const long long frame = Time::frameCount();

  // Delayed and repeating calls, earliest first; a late frame catches up repeats.
  for (int guard = 0; guard < 100000; ++guard) {
    Call* next = nullptr;
    for (Call& c : mCalls) {
      if (c.cancelled || !c.owner || c.due > now + kTimeSlack) continue;
      if (!next || c.due < next->due || (c.due == next->due && c.order < next->order)) next = &c;
    }
    if (!next) break;
    // Copied, and the entry updated, before the call runs: the callback may grow mCalls and
    // invalidate next.
    std::function<void()> call = next->call;
    // A negative period marks a single call, so it no longer counts as invoking while it runs.
    if (next->period < 0.0f) {
      next->cancelled = true;
    } else {
      // A zero period repeats once per frame.
      next->due = next->period > 0.0f ? next->due + next->period : now + 2.0 * kTimeSlack;
    }
    ++mDepth;
    call();
    --mDepth;
  }

  // Fixed up front: routines started during the loop have already had their first run in Start.
  size_t count = mRoutines.size();
  for (size_t i = 0; i < count; ++i) {
    if (!mRoutines[i].handle || mRoutines[i].stopped) continue;
    if (!OwnerCanRun(mRoutines[i])) {
      // An inactive or dying owner ends the routine rather than pausing it.
      mRoutines[i].stopped = true;
      continue;
    }
    auto& p = mRoutines[i].handle.promise();
    bool ready = false;
    switch (p.wait) {
      case RoutineWait::Seconds:
        // The frame test makes even a zero-second wait last until a later frame.
        ready = frame > p.frame && now + kTimeSlack >= p.resumeAt;
        break;
      case RoutineWait::SecondsRealtime:
        ready = frame > p.frame && realNow + kTimeSlack >= p.resumeAt;
        break;
      case RoutineWait::NextFrame:
        ready = frame > p.frame;
        break;
      case RoutineWait::Until:
        ready = frame > p.frame && (!p.until || p.until());
        break;
      case RoutineWait::None:
        ready = true;
        break;
      case RoutineWait::EndOfFrame:
        // Left for RunEndOfFrame.
        break;
    }
    if (ready) Resume(mRoutines[i]);
  }
  Sweep();
}

void Scheduler::RunEndOfFrame() {
  const double now = Time::time();
  const long long frame = Time::frameCount();
  size_t count = mRoutines.size();
  for (size_t i = 0; i < count; ++i) {
    if (!mRoutines[i].handle || mRoutines[i].stopped) continue;
    auto& p = mRoutines[i].handle.promise();
    if (p.wait != RoutineWait::EndOfFrame || p.frame > frame) continue;
    if (!OwnerCanRun(mRoutines[i])) {
      mRoutines[i].stopped = true;
      continue;
    }
    Resume(mRoutines[i]);
  }
  Sweep();

  if (!mLateDestroys.empty()) {
    // Due entries are gathered first and destroyed afterwards, so mLateDestroys is not being
    // edited if a destroy schedules another one.
    std::vector<LateDestroy> due;
    std::erase_if(mLateDestroys, [&](const LateDestroy& d) {
      if (!d.object) return true;
      if (d.due > now + kTimeSlack) return false;
      due.push_back(d);
      return true;
    });
    for (auto& d : due)
      if (d.object) Destroy(*d.object);
  }
}

void Scheduler::Clear() {
  // The list holds raw coroutine handles, so dropping them without destroy would leak the frames.
  for (Task& t : mRoutines)
    if (t.handle) t.handle.destroy();
  mRoutines.clear();
  mCalls.clear();
  mLateDestroys.clear();
}

}  // namespace pc

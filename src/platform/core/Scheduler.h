#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"

namespace pc {

class Component;

// Delayed calls, repeating calls and routine resumption, all on the scaled
// game clock except realtime waits. Owned by the runtime; main thread only.
class Scheduler {
 public:
  void Invoke(Component& owner, std::string name, std::function<void()> call, double dueTime, float period);
  void CancelInvoke(const Component& owner);
  void CancelInvoke(const Component& owner, std::string_view name);
  bool IsInvoking(const Component& owner, std::string_view name) const;
  bool IsInvoking(const Component& owner) const;

  RoutineHandle Start(Component& owner, Routine routine);
  void Stop(const RoutineHandle& handle);
  void StopAll(const Component& owner);
  void StopAllOf(const SceneObject& object);

  // Deferred destruction after `delay` seconds on the scaled clock.
  void DestroyLater(SceneObject& obj, float delay);

  // Frame step 5: due calls, then routines waiting for seconds, a frame or a condition.
  void RunDue();
  // Frame step 8: routines waiting for the end of the frame.
  void RunEndOfFrame();

  size_t routineCount() const { return mRoutines.size(); }
  void Clear();

 private:
  struct Call {
    Ref<Component> owner;
    std::string name;
    std::function<void()> call;
    double due;
    float period;  // < 0: once
    long long order;
    bool cancelled = false;
  };
  struct Task {
    Ref<Component> owner;
    Routine::Handle handle;
    bool stopped = false;
  };
  // Resumes the task; returns false when it has finished and was destroyed.
  bool Resume(Task& task);
  bool OwnerCanRun(const Task& task) const;
  void Sweep();

  struct LateDestroy {
    Ref<SceneObject> object;
    double due;
  };
  std::vector<LateDestroy> mLateDestroys;
  std::vector<Call> mCalls;
  std::vector<Task> mRoutines;
  long long mNextOrder = 0;
  int mDepth = 0;
};

}  // namespace pc

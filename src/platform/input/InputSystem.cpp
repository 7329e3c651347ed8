/*
 * Starts a new frame in the state, has the backend write into it, then updates the axes, so they
 * see this frame's input.
 */
#include "platform/input/InputSystem.h"

#include "platform/core/Time.h"

namespace pc {

namespace {
InputSystem* gCurrent = nullptr;
}  // namespace

InputSystem::InputSystem() {
  gCurrent = this;
}

InputSystem::~InputSystem() {
  // An older system must not clear a newer one's registration.
  if (gCurrent == this) gCurrent = nullptr;
}

InputSystem* InputSystem::Current() {
  return gCurrent;
}

InputBackend* InputSystem::SetBackend(std::unique_ptr<InputBackend> backend) {
  mBackend = std::move(backend);
  return mBackend.get();
}

void InputSystem::OnStartOfFrame() {
  mState.BeginFrame();
  if (mBackend) mBackend->Poll(mState);
  mState.UpdateAxes(Time::unscaledDeltaTime());
}

}  // namespace pc

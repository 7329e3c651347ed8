#pragma once

#include <memory>

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/input/InputBackend.h"
#include "platform/input/InputState.h"

namespace pc {

// Polls the input backend at the start of each frame, so every component reads the
// same keys during the frame. Registered at start-up (AddEngineSystems); its backend
// is set by the desktop shell or ScriptedInput::Install(). Without a backend, nothing
// is ever pressed.
class InputSystem : public EngineSystem {
 public:
  InputSystem();
  ~InputSystem() override;

  // The system installed last, or nullptr.
  static InputSystem* Current();

  // Replaces the backend; the state keeps what was held (call state().ReleaseAll() to drop it).
  // Returns the new backend; null when `backend` is null (no input at all).
  InputBackend* SetBackend(std::unique_ptr<InputBackend> backend);
  InputBackend* backend() const { return mBackend.get(); }
  InputState& state() { return mState; }
  const InputState& state() const { return mState; }

  void OnStartOfFrame() override;

 private:
  std::unique_ptr<InputBackend> mBackend;
  InputState mState;
};

}  // namespace pc

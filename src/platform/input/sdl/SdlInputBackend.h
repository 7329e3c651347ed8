#pragma once

#include <functional>
#include <memory>

#include "platform/input/InputBackend.h"

union SDL_Event;

namespace pc {

// The desktop's keyboard, mouse and gamepads through SDL2. Each poll drains
// SDL's event queue (so it also keeps the window responsive): keys by their
// position on the keyboard (WASD stays WASD on other layouts), the mouse in
// window pixels with y up, and the first connected gamepad through SDL's
// standard controller mapping (south button = A on most pads). Closing the
// window asks the runtime to quit; losing focus lets go of everything.
// Main thread only; needs SDL's video system (the Window) to be up.
class SdlInputBackend : public InputBackend {
 public:
  SdlInputBackend();
  ~SdlInputBackend() override;
  SdlInputBackend(const SdlInputBackend&) = delete;
  SdlInputBackend& operator=(const SdlInputBackend&) = delete;

  void Poll(InputState& state) override;

  // Sees every SDL event after the backend has read it (for other SDL glue).
  using EventListener = std::function<void(const SDL_Event&)>;
  void SetEventListener(EventListener listener);

  bool gamepadOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc

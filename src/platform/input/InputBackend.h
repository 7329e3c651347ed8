#pragma once

namespace pc {

class InputState;

// Where input comes from: the SDL2 window and gamepads in the desktop build, a
// script in tests and scenarios. Poll runs on the main thread at the start of every
// frame (after the clocks advanced) and writes what happened since the last poll.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual void Poll(InputState& state) = 0;
};

}  // namespace pc

/*
 * Queues input commands and plays them into the InputState at the next poll. The public input
 * methods only append a Command; Poll first releases the holds that are due, then applies the
 * queue in order, keeping current holds in mHeld and touching fingers in mFingers. A hold ends by
 * a frame count, by a time or by a release command; a negative count or time means that limit is
 * off.
 */
#include "platform/input/ScriptedInput.h"

#include <cassert>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"

namespace pc {

namespace {
// Real frame times add up in floats; a hold of 0.1 s at 0.02 s frames lasts 5 frames.
constexpr double kTimeSlack = 1e-5;
}  // namespace

ScriptedInput& ScriptedInput::Install() {
  InputSystem* system = InputSystem::Current();
  assert(system && "the runtime registers its InputSystem at start-up (AddEngineSystems)");
  if (!system) {
    Log::Error("ScriptedInput: the runtime has no InputSystem; registering one late");
    system = &Runtime::Get().AddSystem<InputSystem>();
  }
  // The system owns the backend and destroys the previous one, so a reference from an earlier
  // Install is dead after this. The cast holds because SetBackend returns the object just passed
  // in.
  return static_cast<ScriptedInput&>(*system->SetBackend(std::make_unique<ScriptedInput>()));
}

void ScriptedInput::QueueHold(Control control, int frames, float seconds) {
  Command c{Command::Kind::Hold};
  c.control = control;
  c.hold.framesLeft = frames;
  c.holdSeconds = seconds;
  Queue(std::move(c));
}

void ScriptedInput::QueueRelease(Control control) {
  Command c{Command::Kind::Release};
  c.control = control;
  Queue(std::move(c));
}

void ScriptedInput::Press(Key key) {
  QueueHold({Device::Key, static_cast<int>(key)}, 1, -1.0f);
}
void ScriptedInput::Hold(Key key) {
  QueueHold({Device::Key, static_cast<int>(key)}, -1, -1.0f);
}
void ScriptedInput::HoldFrames(Key key, int frames) {
  // A negative count would mean no limit, so anything below 1 becomes one frame.
  QueueHold({Device::Key, static_cast<int>(key)}, frames < 1 ? 1 : frames, -1.0f);
}
void ScriptedInput::HoldSeconds(Key key, float seconds) {
  // Negative seconds would mean no time limit, so they become 0, which releases the key at the
  // poll after it goes down.
  QueueHold({Device::Key, static_cast<int>(key)}, -1, seconds > 0.0f ? seconds : 0.0f);
}
void ScriptedInput::Release(Key key) {
  QueueRelease({Device::Key, static_cast<int>(key)});
}

void ScriptedInput::PressButton(GamepadButton b) {
  QueueHold({Device::Pad, static_cast<int>(b)}, 1, -1.0f);
}
void ScriptedInput::HoldButton(GamepadButton b) {
  QueueHold({Device::Pad, static_cast<int>(b)}, -1, -1.0f);
}
void ScriptedInput::ReleaseButton(GamepadButton b) {
  QueueRelease({Device::Pad, static_cast<int>(b)});
}

void ScriptedInput::SetGamepadConnected(bool connected) {
  Command c{Command::Kind::Connect};
  c.value = connected ? 1.0f : 0.0f;
  Queue(std::move(c));
}

void ScriptedInput::SetGamepadAxis(GamepadAxis axis, float value) {
  Command c{Command::Kind::PadAxis};
  c.control = {Device::Pad, static_cast<int>(axis)};
  c.value = value;
  Queue(std::move(c));
}

void ScriptedInput::PressMouse(int button) {
  QueueHold({Device::Mouse, button}, 1, -1.0f);
}
void ScriptedInput::HoldMouse(int button) {
  QueueHold({Device::Mouse, button}, -1, -1.0f);
}
void ScriptedInput::ReleaseMouse(int button) {
  QueueRelease({Device::Mouse, button});
}

void ScriptedInput::SetMousePosition(Vector2 position) {
  Command c{Command::Kind::Mouse};
  c.position = position;
  Queue(std::move(c));
}

void ScriptedInput::Touch(int64_t id, Vector2 point) {
  Command c{Command::Kind::Touch};
  c.value = static_cast<float>(id);
  c.position = point;
  // Poll reads the id from this text, as a float is exact only up to 2^24: 16777217 would come
  // back as 16777216.
  c.name = std::to_string(id);
  Queue(std::move(c));
}

void ScriptedInput::LiftFinger(int64_t id) {
  Command c{Command::Kind::Lift};
  c.name = std::to_string(id);
  Queue(std::move(c));
}

void ScriptedInput::SetAxis(std::string name, float value) {
  Command c{Command::Kind::SetAxis};
  c.name = std::move(name);
  c.value = value;
  Queue(std::move(c));
}

void ScriptedInput::ClearAxis(std::string name) {
  Command c{Command::Kind::ClearAxis};
  c.name = std::move(name);
  Queue(std::move(c));
}

void ScriptedInput::Down(InputState& state, Control control) {
  switch (control.first) {
    case Device::Key:
      state.KeyDown(static_cast<Key>(control.second));
      break;
    case Device::Mouse:
      state.MouseButtonDown(control.second);
      break;
    case Device::Pad:
      state.GamepadButtonDown(static_cast<GamepadButton>(control.second));
      break;
  }
}

void ScriptedInput::Up(InputState& state, Control control) {
  switch (control.first) {
    case Device::Key:
      state.KeyUp(static_cast<Key>(control.second));
      break;
    case Device::Mouse:
      state.MouseButtonUp(control.second);
      break;
    case Device::Pad:
      state.GamepadButtonUp(static_cast<GamepadButton>(control.second));
      break;
  }
}

void ScriptedInput::Poll(InputState& state) {
  const double now = Time::unscaledTime();

  // Holds that have run their course let go first, so a key pressed again in this
  // frame reads as up and down again.
  for (auto it = mHeld.begin(); it != mHeld.end();) {
    HoldSpec& h = it->second;
    bool due = false;
    // Press stores 1: down in frame N, and in N+1 the count drops to 0 and the key goes up. With
    // 3, the polls of N+1 and N+2 leave 2 and 1, and N+3 releases it.
    if (h.framesLeft >= 0) due = --h.framesLeft <= 0;
    // The fifth 0.02 s frame may add up to slightly under 0.1 s; the slack keeps the hold from
    // lasting a sixth.
    if (h.releaseAt >= 0.0) due = now >= h.releaseAt - kTimeSlack;
    if (due) {
      Up(state, it->first);
      it = mHeld.erase(it);
    } else {
      ++it;
    }
  }

  // Taken out of the member first, so a command queued during the loop would wait for the next
  // poll and not disturb the iteration. A moved-from vector has no promised content, hence the
  // clear.
  std::vector<Command> commands = std::move(mCommands);
  mCommands.clear();
  for (Command& c : commands) {
    switch (c.kind) {
      case Command::Kind::Hold: {
        HoldSpec h = c.hold;
        // The time counts from this poll, when the key goes down, not from the call that queued
        // it.
        if (c.holdSeconds >= 0.0f) h.releaseAt = now + c.holdSeconds;
        Down(state, c.control);
        // Replaces any earlier limit on the same control: a Press during a Hold releases it at the
        // next poll.
        mHeld[c.control] = h;
        break;
      }
      case Command::Kind::Release:
        Up(state, c.control);
        // Otherwise the old limit would send a second release later.
        mHeld.erase(c.control);
        break;
      case Command::Kind::Connect:
        state.SetGamepadConnected(c.value != 0.0f);
        break;
      case Command::Kind::PadAxis:
        state.SetGamepadAxis(static_cast<GamepadAxis>(c.control.second), c.value);
        break;
      case Command::Kind::Mouse:
        state.SetMousePosition(c.position);
        break;
      case Command::Kind::SetAxis:
        state.SetVirtualAxis(std::move(c.name), c.value);
        break;
      case Command::Kind::ClearAxis:
        state.ClearVirtualAxis(c.name);
        break;
      case Command::Kind::Touch: {
        const int64_t id = std::stoll(c.name);
        // The first Touch of an id is a press; later ones are moves until LiftFinger removes it.
        if (mFingers.count(id))
          state.TouchMove(id, c.position);
        else
          state.TouchDown(id, c.position);
        mFingers[id] = c.position;
        break;
      }
      case Command::Kind::Lift: {
        const int64_t id = std::stoll(c.name);
        if (auto it = mFingers.find(id); it != mFingers.end()) {
          // A lift command carries no point, so the last known one is used; an id that is not down
          // is ignored.
          state.TouchUp(id, it->second);
          mFingers.erase(it);
        }
        break;
      }
    }
  }
}

}  // namespace pc

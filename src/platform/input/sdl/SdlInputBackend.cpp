/*
 * Drains SDL's event queue on each poll and turns the events it knows into calls on the
 * InputState. The helpers translate SDL's codes to the game's own, with None, false or -1 for
 * those that have no match. One gamepad is used at a time: Impl keeps its handle and instance id,
 * and button and axis events from other pads are dropped by that id. Each event also goes to the
 * listener, if one is set, whether or not it was used here.
 */
#include "platform/input/sdl/SdlInputBackend.h"

#include <SDL.h>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"
#include "platform/input/InputState.h"

namespace pc {

namespace {

// Scancodes name a place on the keyboard, not the printed letter: on a French AZERTY board the key
// marked A reports Q. The ranges rely on the letters, 1 to 9 and F1 to F12 being consecutive in
// both enums; SDL_SCANCODE_3 gives Digit1 + 2, which is Digit3.
Key KeyFromScancode(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
  switch (code) {
    // SDL puts 0 after 9, while Key puts Digit0 before Digit1, so the range above can't cover it.
    case SDL_SCANCODE_0:
      return Key::Digit0;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_AC_BACK:
      return Key::Escape;  // a phone's back key
    case SDL_SCANCODE_RETURN:
      return Key::Enter;
    case SDL_SCANCODE_KP_ENTER:
      return Key::Enter;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_DELETE:
      return Key::Delete;
    case SDL_SCANCODE_INSERT:
      return Key::Insert;
    case SDL_SCANCODE_HOME:
      return Key::Home;
    case SDL_SCANCODE_END:
      return Key::End;
    case SDL_SCANCODE_PAGEUP:
      return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return Key::PageDown;
    case SDL_SCANCODE_UP:
      return Key::UpArrow;
    case SDL_SCANCODE_DOWN:
      return Key::DownArrow;
    case SDL_SCANCODE_LEFT:
      return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT:
      return Key::RightArrow;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftControl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightControl;
    case SDL_SCANCODE_LALT:
      return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
      return Key::RightAlt;
    case SDL_SCANCODE_MINUS:
      return Key::Minus;
    case SDL_SCANCODE_EQUALS:
      return Key::Equals;
    case SDL_SCANCODE_COMMA:
      return Key::Comma;
    case SDL_SCANCODE_PERIOD:
      return Key::Period;
    case SDL_SCANCODE_SLASH:
      return Key::Slash;
    default:
      return Key::None;
  }
}

// Leaves `out` unset when it returns false, so the caller must test the result first.
bool PadButtonFrom(Uint8 button, GamepadButton& out) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      out = GamepadButton::South;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      out = GamepadButton::East;
      return true;
    case SDL_CONTROLLER_BUTTON_X:
      out = GamepadButton::West;
      return true;
    case SDL_CONTROLLER_BUTTON_Y:
      out = GamepadButton::North;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      out = GamepadButton::LeftShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      out = GamepadButton::RightShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_BACK:
      out = GamepadButton::Back;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      out = GamepadButton::Start;
      return true;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      out = GamepadButton::Guide;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      out = GamepadButton::LeftStick;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      out = GamepadButton::RightStick;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      out = GamepadButton::DpadUp;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      out = GamepadButton::DpadDown;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      out = GamepadButton::DpadLeft;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      out = GamepadButton::DpadRight;
      return true;
    default:
      return false;
  }
}

// Stick axes in -1..1 with y up; triggers in 0..1.
bool PadAxisFrom(Uint8 axis, Sint16 raw, GamepadAxis& out, float& value) {
  // Sint16 goes down to -32768 but up only to 32767, so each side has its own divisor and the ends
  // come out as exactly -1 and 1.
  const float v = raw >= 0 ? raw / 32767.0f : raw / 32768.0f;
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      out = GamepadAxis::LeftX;
      value = v;
      return true;
    case SDL_CONTROLLER_AXIS_LEFTY:
      out = GamepadAxis::LeftY;
      // SDL's stick y grows downwards: pushed fully up, raw is -32768, v is -1 and the value
      // becomes 1.
      value = -v;
      return true;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      out = GamepadAxis::RightX;
      value = v;
      return true;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      out = GamepadAxis::RightY;
      value = -v;
      return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      out = GamepadAxis::LeftTrigger;
      value = v < 0 ? 0 : v;
      return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      out = GamepadAxis::RightTrigger;
      value = v < 0 ? 0 : v;
      return true;
    default:
      return false;
  }
}

// Left, right and middle become 0, 1 and 2, whereas SDL numbers them 1, 3 and 2; other buttons
// give -1, which Poll skips.
int MouseButtonFrom(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

struct SdlInputBackend::Impl {
  SDL_GameController* pad = nullptr;
  SDL_JoystickID padId = -1;
  EventListener listener;

  // `deviceIndex` is a position in SDL's current device list and can shift as devices come and go.
  // The instance id read below stays with the opened pad, so later events are matched against
  // that.
  void OpenPad(int deviceIndex, InputState& state) {
    if (pad || !SDL_IsGameController(deviceIndex)) return;
    pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    padId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    state.SetGamepadConnected(true);
    // The name can be null, and appending a null pointer to a std::string is undefined.
    const char* name = SDL_GameControllerName(pad);
    Log::Info(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
  }

  void ClosePad(InputState& state) {
    if (!pad) return;
    SDL_GameControllerClose(pad);
    pad = nullptr;
    padId = -1;
    // Lets go of everything the pad held, so that no button or stick stays stuck in the state once
    // the pad is gone.
    for (int b = 0; b < kGamepadButtonCount; ++b) state.GamepadButtonUp(static_cast<GamepadButton>(b));
    for (int a = 0; a < kGamepadAxisCount; ++a) state.SetGamepadAxis(static_cast<GamepadAxis>(a), 0.0f);
    state.SetGamepadConnected(false);
    Log::Info("Gamepad disconnected");
  }
};

SdlInputBackend::SdlInputBackend() : mImpl(std::make_unique<Impl>()) {
  // A failure here costs only the gamepad; Poll still handles keyboard, mouse and touch events.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    Log::Warning(std::string("No gamepad support: ") + SDL_GetError());
}

SdlInputBackend::~SdlInputBackend() {
  // The pad has to be closed while the subsystem it belongs to is still up.
  if (mImpl->pad) SDL_GameControllerClose(mImpl->pad);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInputBackend::SetEventListener(EventListener listener) {
  mImpl->listener = std::move(listener);
}

bool SdlInputBackend::gamepadOpen() const {
  return mImpl->pad != nullptr;
}

void SdlInputBackend::Poll(InputState& state) {
  Impl& d = *mImpl;
  SDL_Event e;
  // SDL_PollEvent takes each event off the queue, so a second loop elsewhere would miss it; other
  // code gets events through the listener.
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        if (Runtime::Exists()) Runtime::Get().RequestQuit();
        break;
      case SDL_KEYDOWN:
        // SDL sends further KEYDOWN events while a key is held; they are skipped so that one press
        // calls KeyDown once.
        if (!e.key.repeat) {
          Key key = KeyFromScancode(e.key.keysym.scancode);
          if (key != Key::None) state.KeyDown(key);
        }
        break;
      case SDL_KEYUP: {
        Key key = KeyFromScancode(e.key.keysym.scancode);
        if (key != Key::None) state.KeyUp(key);
        break;
      }
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // A finger also moves SDL's mouse; the finger itself counts, not its copy.
        if ((e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) break;
        int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        // In a window 600 high, y = 0 becomes 599 and y = 599 becomes 0. When no window is found,
        // h stays 0 and y is passed on unflipped.
        int w = 0, h = 0;
        SDL_Window* window =
            SDL_GetWindowFromID(e.type == SDL_MOUSEMOTION ? e.motion.windowID : e.button.windowID);
        if (!window) window = SDL_GetMouseFocus();
        if (window) SDL_GetWindowSize(window, &w, &h);
        // Window coordinates run down from the top; the game's run up from the bottom.
        state.SetMousePosition(Vector2(static_cast<float>(x), static_cast<float>(h > 0 ? h - 1 - y : y)));
        // The position is set first, so it is already that of the click when the button changes.
        if (e.type != SDL_MOUSEMOTION) {
          int button = MouseButtonFrom(e.button.button);
          if (button >= 0) {
            if (e.type == SDL_MOUSEBUTTONDOWN)
              state.MouseButtonDown(button);
            else
              state.MouseButtonUp(button);
          }
        }
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const int64_t id = static_cast<int64_t>(e.tfinger.fingerId);
        const Vector2 at(e.tfinger.x, e.tfinger.y);  // 0..1 from the top-left corner
        if (e.type == SDL_FINGERDOWN)
          state.TouchDown(id, at);
        else if (e.type == SDL_FINGERMOTION)
          state.TouchMove(id, at);
        else
          state.TouchUp(id, at);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index; in the removed, button and axis events it
        // is the instance id.
        d.OpenPad(e.cdevice.which, state);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (d.pad && e.cdevice.which == d.padId) {
          // Clears `pad`, which the loop below needs: OpenPad does nothing while one is open, and
          // the loop stops at the first that opens.
          d.ClosePad(state);
          // Another pad that is still plugged in takes over.
          for (int i = 0; i < SDL_NumJoysticks() && !d.pad; ++i) d.OpenPad(i, state);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        GamepadButton button;
        // With no pad open padId is -1, which no real instance id equals. The break leaves only
        // the switch, so the listener still gets the event.
        if (e.cbutton.which != d.padId || !PadButtonFrom(e.cbutton.button, button)) break;
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (down)
          state.GamepadButtonDown(button);
        else
          state.GamepadButtonUp(button);
        // The pad's back button is the game's back key too.
        if (button == GamepadButton::Back) down ? state.KeyDown(Key::Escape) : state.KeyUp(Key::Escape);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        GamepadAxis axis;
        float value = 0.0f;
        if (e.caxis.which == d.padId && PadAxisFrom(e.caxis.axis, e.caxis.value, axis, value))
          state.SetGamepadAxis(axis, value);
        break;
      }
      case SDL_WINDOWEVENT:
        // A key or button let go while another window has the focus may not be reported here, so
        // everything is released now.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) state.ReleaseAll();
        break;
      default:
        break;
    }
    // Runs after the switch, so a listener that looks at the state finds this event already
    // applied.
    if (d.listener) d.listener(e);
  }
}

}  // namespace pc

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"
#include "platform/input/Gamepad.h"
#include "platform/input/Key.h"
#include "platform/math/Vector3.h"

namespace pc {

class GLRenderBackend;
class Texture2D;
class UIButton;
class Window;

// A key (and a gamepad button) that presses the showing button of that name,
// as a click on it would.
struct UIShortcut {
  Key key = Key::None;
  std::optional<GamepadButton> gamepadButton;
  std::string button;  // the button's object name, as the scene builder names it
};

struct ImGuiCanvasSettings {
  // A TrueType font; empty looks for assets/fonts/*.ttf under the working
  // folder and the source tree, then for the system's DejaVu Sans.
  std::string fontFile;
  // Draw the overlays (UIOverlay: the car package's driving buttons); they take
  // the mouse either way.
  bool drawOverlays = true;
  // The desktop's keys for the driving screen's buttons: C the camera, R the
  // car reset, H the siren; on a gamepad Y, X and B, and Start pauses. A button
  // named after an action of KeyBindings takes that action's keys instead
  // (P pauses by default).
  std::vector<UIShortcut> shortcuts = {
      {Key::C, GamepadButton::North, "Camera"},
      {Key::R, GamepadButton::West, "Reset"},
      {Key::H, GamepadButton::East, "Siren"},
      {Key::None, GamepadButton::Start, "Pause"},
  };
};

// The game's interface in the window, drawn with Dear ImGui from the widgets'
// data each frame: panels with backgrounds, images (sprites, pictures, filled
// gauges, tints), texts with their size and alignment, and buttons, laid out
// by their UIRects on the 1920 × 1080 canvas stretched over the window (text
// sizes follow the window height). Beneath them the overlays (UIOverlay
// components, such as the car package's driving buttons) paint themselves.
//
// The mouse: a click (left button down and up on the same button) presses a
// UIButton; held down off the interface, it touches the overlays (holding a
// driving button holds it). Shortcut keys press the showing, interactable
// button of their name. PollInput must run each frame right after the
// InputSystem polled (the desktop shell's UISystem front end does this);
// drawing happens as an overlay of the GL renderer.
// Main thread only; the window and renderer must outlive it.
class ImGuiCanvas {
 public:
  ImGuiCanvas(Window& window, GLRenderBackend& renderer, ImGuiCanvasSettings settings = {});
  ~ImGuiCanvas();
  ImGuiCanvas(const ImGuiCanvas&) = delete;
  ImGuiCanvas& operator=(const ImGuiCanvas&) = delete;

  // False when the font or the drawing backend could not be set up (then it
  // draws with ImGui's built-in font, or not at all); error() says why.
  bool ok() const { return mError.empty(); }
  const std::string& error() const { return mError; }
  const std::string& fontFile() const { return mFontFile; }

  // A picture for images that name this sprite; unnamed sprites draw as
  // rounded boxes in their tint.
  void SetSprite(const std::string& name, std::shared_ptr<Texture2D> picture);

  // Start of the frame: presses, and the overlays' touches, from the mouse.
  void PollInput();
  // Forgets the widgets of a scene that goes away.
  void OnSceneUnloading();

  // Draws the interface; the renderer calls it every frame. [Units: px]
  void Draw(int width, int height);

  // The button under the mouse since the left button went down, or null.
  UIButton* pressedButton() const { return mPressed.get(); }
  int pressCount() const { return mPresses; }

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  Window& mWindow;
  GLRenderBackend& mRenderer;
  ImGuiCanvasSettings mSettings;
  std::string mError;
  std::string mFontFile;
  std::unordered_map<std::string, std::shared_ptr<Texture2D>> mSprites;
  Ref<UIButton> mPressed;
  bool mDriving = false;  // the left button holds driving buttons
  // Fingers on a touch screen: the button each came down on (a tap presses it when
  // the finger lifts on it), and those that came down off the interface and hold
  // the driving buttons under them, several at once.
  std::map<int64_t, Ref<UIButton>> mFingerButtons;
  std::set<int64_t> mFingersDriving;
  bool mFingersTouched = false;
  int mPresses = 0;
};

}  // namespace pc

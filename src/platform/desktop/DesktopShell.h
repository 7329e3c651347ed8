#pragma once

#include <memory>
#include <string>

#include "platform/audio/sdl/SdlAudioOutput.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/Window.h"
#include "platform/ui/imgui/ImGuiCanvas.h"

namespace pc {

class Runtime;

struct DesktopSettings {
  WindowSettings window;
  GLRenderSettings render;
  ImGuiCanvasSettings interface;
  SdlAudioSettings audio;
  // False keeps the game silent (no sound device is opened).
  bool sound = true;
  // A PNG of frame `screenshotFrame` (1 = the first) is written here when set.
  std::string screenshotPath;
  long long screenshotFrame = 60;
  // Ask the runtime to quit once the screenshot is written.
  bool quitAfterScreenshot = false;
};

class DesktopShell;

struct DesktopShellResult {
  std::unique_ptr<DesktopShell> shell;  // null on failure
  std::string error;
  explicit operator bool() const { return shell != nullptr; }
};

// The desktop build's devices, plugged into a runtime: the window with the
// GL renderer (installed as the RenderSystem's backend), the interface canvas
// drawn over it, SDL keyboard, mouse and gamepads (in the InputSystem) and the
// sound device (the AudioSystem's output). The window's size and density go to
// Screen, and Screen's NeverSleep keeps the desktop's screen saver away. The
// runtime must have its engine systems (AddEngineSystems): the shell plugs into
// them and adds none.
//
// Open it once the runtime exists and before its first frame; after that the
// runtime's own frame does everything (input and the interface's pointer at the
// start of the frame, drawing, interface, screenshot and swap at render). Destroying the shell first hands
// the runtime back its headless devices, so either may go first. Main thread only.
class DesktopShell {
 public:
  // Fails only without a window or GL 3.3; a missing sound device or font is
  // logged and the game goes on without it.
  static DesktopShellResult Open(Runtime& runtime, const DesktopSettings& settings = {});
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  Window& window() { return *mWindow; }
  GLRenderBackend& renderer() { return *mRenderer; }
  ImGuiCanvas& canvas() { return *mCanvas; }
  // Null when the game is silent.
  SdlAudioOutput* sound() { return mSound; }

  // Writes the last drawn frame as a PNG; see GLRenderBackend::SaveScreenshot.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

 private:
  DesktopShell() = default;
  class Hook;

  std::unique_ptr<Window> mWindow;
  GLRenderBackend* mRenderer = nullptr;  // owned by the RenderSystem
  std::unique_ptr<ImGuiCanvas> mCanvas;
  SdlAudioOutput* mSound = nullptr;  // owned by the AudioSystem
  std::unique_ptr<Hook> mHook;       // plugged into the runtime's UISystem
};

}  // namespace pc

/*
 * Opens the desktop devices in dependency order, the renderer from the window and the canvas from
 * both, and plugs them into the runtime's systems. The renderer and sound output are handed over
 * to their systems, while the shell keeps plain pointers to them. A hook given to the UISystem
 * does the shell's work at the start of each frame. The destructor unplugs the devices before the
 * canvas and window go.
 */
#include "platform/desktop/DesktopShell.h"

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/sdl/SdlInputBackend.h"
#include "platform/os/Screen.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UISystem.h"

namespace pc {

// The interface's front end, run by the UISystem at the start of each frame:
// tells the game the window's size and density, applies its screen-sleep wish,
// then runs the canvas's pointer handling right after the input poll.
class DesktopShell::Hook : public UISystem::FrontEnd {
 public:
  // Both pointers are borrowed from the shell. Open sets them before it registers the hook, so no
  // frame sees them half set.
  Window* window = nullptr;
  ImGuiCanvas* canvas = nullptr;

  void OnStartOfFrame() override {
    if (!window) return;
    const int width = window->drawableWidth(), height = window->drawableHeight();
    // The sizes start at -1, which no window has, so the first frame reports its metrics; later
    // frames do so only after a resize.
    if (width != mWidth || height != mHeight) {
      mWidth = width;
      mHeight = height;
      Screen::SetMetrics(width, height, window->dpi());
    }
    // A desktop cannot set a timeout of its own: it either keeps the screen on or leaves it to the system.
    const bool keepOn = Screen::sleepTimeout() == SleepTimeout::NeverSleep;
    // The window is told only when the wish changes. As mKeptOn starts false, a game that never
    // asks for NeverSleep leaves the screen saver setting alone.
    if (keepOn != mKeptOn) {
      mKeptOn = keepOn;
      window->SetScreenSaverEnabled(!keepOn);
    }
    if (canvas) canvas->PollInput();
  }
  void OnSceneUnloading() override {
    if (canvas) canvas->OnSceneUnloading();
  }

 private:
  int mWidth = -1, mHeight = -1;
  bool mKeptOn = false;
};

DesktopShellResult DesktopShell::Open(Runtime& runtime, const DesktopSettings& settings) {
  DesktopShellResult result;
  InputSystem* input = runtime.GetSystem<InputSystem>();
  AudioSystem* audio = runtime.GetSystem<AudioSystem>();
  UISystem* ui = runtime.GetSystem<UISystem>();
  RenderSystem* render = runtime.GetSystem<RenderSystem>();
  // All four systems are checked before a window is opened, so this failure shows nothing on
  // screen.
  if (!input || !audio || !ui || !render) {
    result.error = "the runtime lacks its engine systems (AddEngineSystems registers them at start-up)";
    return result;
  }
  // The shell owns each part as soon as it is made, so an early return below cleans up through the
  // destructor. The private constructor rules out make_unique.
  std::unique_ptr<DesktopShell> shell(new DesktopShell());

  WindowResult window = Window::Create(settings.window);
  if (!window) {
    result.error = window.error;
    return result;
  }
  shell->mWindow = std::move(window.window);
  Log::Info("Window " + std::to_string(shell->mWindow->drawableWidth()) + "x" +
            std::to_string(shell->mWindow->drawableHeight()) + ", " + shell->mWindow->DescribeContext());

  GLRenderBackendResult renderer = GLRenderBackend::Create(*shell->mWindow, settings.render);
  if (!renderer) {
    result.error = renderer.error;
    return result;
  }
  // Taken while the result still owns the backend: ownership moves to the RenderSystem below,
  // after the canvas has been built on it.
  shell->mRenderer = renderer.backend.get();
  if (!settings.screenshotPath.empty())
    shell->mRenderer->RequestScreenshot(settings.screenshotPath, settings.screenshotFrame,
                                        settings.quitAfterScreenshot);

  shell->mCanvas = std::make_unique<ImGuiCanvas>(*shell->mWindow, *shell->mRenderer, settings.interface);
  if (!shell->mCanvas->ok()) Log::Warning("Interface: " + shell->mCanvas->error());
  render->SetBackend(std::move(renderer.backend));

  input->SetBackend(std::make_unique<SdlInputBackend>());
  shell->mHook = std::make_unique<Hook>();
  shell->mHook->canvas = shell->mCanvas.get();
  shell->mHook->window = shell->mWindow.get();
  ui->SetFrontEnd(shell->mHook.get());

  if (settings.sound) {
    SdlAudioOutputResult sound = SdlAudioOutput::Open(settings.audio);
    if (sound) {
      // The pointer and the description are both read before the move, which leaves sound.output
      // null.
      shell->mSound = sound.output.get();
      Log::Info("Sound " + sound.output->Describe());
      audio->SetOutput(std::move(sound.output));
    } else {
      // mSound stays null here, which tells the destructor to leave the audio output alone.
      Log::Warning(sound.error + "; playing on without sound");
    }
  }
  result.shell = std::move(shell);
  return result;
}

DesktopShell::~DesktopShell() {
  if (Runtime::Exists()) {
    Runtime& runtime = Runtime::Get();
    // A front end that someone else installed since is left in place.
    if (UISystem* ui = runtime.GetSystem<UISystem>(); ui && ui->frontEnd() == mHook.get())
      ui->SetFrontEnd(nullptr);
    if (RenderSystem* render = RenderSystem::Find(); render && mRenderer) render->SetBackend(nullptr);
    if (InputSystem* input = runtime.GetSystem<InputSystem>()) input->SetBackend(nullptr);
    if (AudioSystem* audio = runtime.GetSystem<AudioSystem>(); audio && mSound) audio->SetOutput(nullptr);
  }
  // The canvas was built on the window, so it goes first. The hook outlives both and still points
  // at them, which is why it had to be unplugged above.
  mCanvas.reset();
  mWindow.reset();
}

bool DesktopShell::SaveScreenshot(const std::string& path, std::string* error) {
  return mRenderer->SaveScreenshot(path, error);
}

}  // namespace pc

#include "platform/desktop/DesktopShell.h"

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/sdl/SdlInputBackend.h"
#include "platform/render/RenderSystem.h"

namespace pc {

// Runs the canvas's pointer handling right after the input poll and tells it
// of scene changes; goes quiet once the shell is gone.
class DesktopShell::Hook : public EngineSystem {
 public:
  ImGuiCanvas* canvas = nullptr;
  void PollInput() override {
    if (canvas) canvas->PollInput();
  }
  void OnSceneUnloading(Scene& scene) override {
    (void)scene;
    if (canvas) canvas->OnSceneUnloading();
  }
};

DesktopShellResult DesktopShell::Open(Runtime& runtime, const DesktopSettings& settings) {
  DesktopShellResult result;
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
  shell->mRenderer = renderer.backend.get();
  if (!settings.screenshotPath.empty())
    shell->mRenderer->RequestScreenshot(settings.screenshotPath, settings.screenshotFrame,
                                        settings.quitAfterScreenshot);

  shell->mCanvas = std::make_unique<ImGuiCanvas>(*shell->mWindow, *shell->mRenderer, settings.interface);
  if (!shell->mCanvas->ok()) Log::Warning("Interface: " + shell->mCanvas->error());
  RenderSystem::Ensure().SetBackend(std::move(renderer.backend));

  InputSystem* input = runtime.GetSystem<InputSystem>();
  if (!input) input = &runtime.AddSystem<InputSystem>();
  input->SetBackend(std::make_unique<SdlInputBackend>());
  shell->mHook = &runtime.AddSystem<Hook>();
  shell->mHook->canvas = shell->mCanvas.get();

  AudioSystem* audio = runtime.GetSystem<AudioSystem>();
  if (!audio) audio = &runtime.AddSystem<AudioSystem>();
  if (settings.sound) {
    SdlAudioOutputResult sound = SdlAudioOutput::Open(settings.audio);
    if (sound) {
      shell->mSound = sound.output.get();
      Log::Info("Sound " + sound.output->Describe());
      audio->SetOutput(std::move(sound.output));
    } else {
      Log::Warning(sound.error + "; playing on without sound");
    }
  }
  result.shell = std::move(shell);
  return result;
}

DesktopShell::~DesktopShell() {
  if (Runtime::Exists()) {
    Runtime& runtime = Runtime::Get();
    if (mHook) mHook->canvas = nullptr;
    if (RenderSystem* render = RenderSystem::Find(); render && mRenderer) render->SetBackend(nullptr);
    if (InputSystem* input = runtime.GetSystem<InputSystem>()) input->SetBackend(nullptr);
    if (AudioSystem* audio = runtime.GetSystem<AudioSystem>(); audio && mSound) audio->SetOutput(nullptr);
  }
  mCanvas.reset();
  mWindow.reset();
}

bool DesktopShell::SaveScreenshot(const std::string& path, std::string* error) {
  return mRenderer->SaveScreenshot(path, error);
}

}  // namespace pc

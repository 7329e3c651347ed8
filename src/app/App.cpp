#include "app/App.h"

#include <chrono>
#include <thread>

#include <cstdlib>

#include "app/GameSession.h"
#include "content/Settings.h"
#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"

namespace pc {

namespace {

constexpr float kRealtimeFrame = 1.0f / 60.0f;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int RunApp(const AppOptions& requested) {
  AppOptions options = requested;
  // Without a display the game runs headless; a screenshot still renders off screen.
  if (!options.headless && !HasDisplay() && options.screenshot.empty()) {
    Log::Info("No display: running the self-driving demo headless");
    options.headless = true;
  }
  if (options.headless) options.demo = true;

  GameSession session;
  if (auto r = session.OpenData(options); !r.ok) {
    Log::Error(r.error);
    return 1;
  }
  std::map<std::string, std::string> settings;
  if (options.demo) settings["DemoDriver"] = "1";
  if (!options.graphicsTier.empty()) settings["GraphicsTier"] = options.graphicsTier;
  if (auto r = session.Start(options, settings); !r.ok) {
    Log::Error("Could not start: " + r.error);
    return 1;
  }
  Runtime& runtime = *session.runtime();

  std::unique_ptr<DesktopShell> desktop;
  if (!options.headless) {
    DesktopSettings ds;
    ds.window.width = options.width;
    ds.window.height = options.height;
    ds.screenshotPath = options.screenshot;
    ds.screenshotFrame = options.screenshotFrame;
    ds.quitAfterScreenshot = !options.screenshot.empty();
    DesktopShellResult opened = DesktopShell::Open(runtime, ds);
    if (!opened) {
      Log::Error("Could not open the game window: " + opened.error);
      return 1;
    }
    desktop = std::move(opened.shell);
  }
  Log::Info("Started scene " + runtime.scenes().activeSceneName() + (options.headless ? " (headless)" : ""));

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!runtime.quitRequested()) {
    if (options.frames > 0 && Time::frameCount() >= options.frames) break;
    if (options.seconds > 0 && Time::unscaledTime() >= options.seconds - 1e-6) break;
    float dt = options.fixedFrameTime;
    if (dt <= 0.0f) {
      // Real time: pace to 60 frames a second and hand the loop the time that really passed.
      std::this_thread::sleep_until(last + std::chrono::duration<float>(kRealtimeFrame));
      auto now = Clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    runtime.Step(dt);
  }
  Log::Info("Stopped after " + std::to_string(Time::frameCount()) + " frames");
  return 0;
}

}  // namespace pc

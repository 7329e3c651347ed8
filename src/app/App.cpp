#include "app/App.h"

#include <chrono>
#include <optional>
#include <thread>

#include <cstdlib>

#include "app/DemoTour.h"
#include "app/GameSession.h"
#include "app/SceneRegistry.h"
#include "content/Settings.h"
#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

constexpr float kRealtimeFrame = 1.0f / 60.0f;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// One line every few seconds of the headless demo, so a run without a window
// still shows the drive: where the car is, how fast, the cash and the traffic.
void ReportDrive() {
  GameManager* gm = GameManager::instance.get();
  SceneObject* car = gm ? gm->CurrentPlayerVehicle.get() : nullptr;
  if (!car) return;
  char line[256];
  const Vector3 p = car->node().position();
  CarController* controller = car->GetComponent<CarController>();
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  std::snprintf(line, sizeof line, "Demo %5.0f s: car at (%.0f, %.0f) %3.0f km/h%s, fuel %d, cash %d $, %d traffic vehicles",
                Time::time(), p.x, p.z, controller ? controller->speed() : 0.0f,
                controller && !controller->engineRunning() ? " (engine off)" : "", gm->count, SavedProgress::Cash(),
                traffic ? traffic->TotalAIVehicles : 0);
  Log::Info(line);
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
  if (options.demo) settings["demoDriver"] = "1";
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
  constexpr double kReportPeriod = 5.0;  // [Units: s] of game time
  double nextReport = kReportPeriod;
  // Started in the garage, the demo goes into the city and back now and then.
  std::optional<DemoTour> tour;
  if (options.demo && runtime.scenes().activeSceneName() == FirstSceneName()) tour.emplace();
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
    if (tour) tour->Step();
    if (options.headless && Time::time() >= nextReport) {
      nextReport += kReportPeriod;
      ReportDrive();
    }
  }
  Log::Info("Stopped after " + std::to_string(Time::frameCount()) + " frames");
  return 0;
}

}  // namespace pc

/*
 * Runs the game from its options to a process exit code. It settles the options, opens the data
 * and starts the session, then attaches the optional recorder, window, report and demo tour to the
 * running game. The main loop steps the runtime and lets these helpers act after each frame until
 * a quit request or a limit ends it. The recording, report and screenshot are then checked in that
 * order, and a failure in one of them, as in start-up, gives 1 instead of 0.
 */
#include "app/App.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "app/DemoTour.h"
#include "app/DriveRecorder.h"
#include "app/DriveReport.h"
#include "app/GameSession.h"
#include "app/SceneRegistry.h"
#include "content/Settings.h"
#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/os/Application.h"
#include "platform/os/SystemUrlOpener.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// Paces the real-time loop and also stands as the frame time in a recording made without a fixed
// one.
constexpr float kRealtimeFrame = 1.0f / 60.0f;

// A variable that is set but empty counts as no display.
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
  // The fallback above leaves runs with a screenshot alone, so this conflict arises only when the
  // caller asked for headless.
  if (options.headless && !options.screenshot.empty()) {
    Log::Error(
        "--screenshot draws the frame in a window (off screen without a display); it cannot be used with "
        "--headless");
    return 1;
  }
  if (options.headless) options.demo = true;

  // Declared before the recorder, window, report and tour, so it is destroyed after them on every
  // return path.
  GameSession session;
  if (auto r = session.OpenData(options); !r.ok) {
    Log::Error(r.error);
    return 1;
  }
  // The saved progress the drive starts from belongs to the recording.
  nlohmann::json storeStep = options.record.empty() ? nlohmann::json() : DriveRecorder::StoreStep();
  std::map<std::string, std::string> settings;
  if (options.demo) settings["demoDriver"] = "1";
  if (!options.graphicsTier.empty()) settings["GraphicsTier"] = options.graphicsTier;
  if (auto r = session.Start(options, settings); !r.ok) {
    Log::Error("Could not start: " + r.error);
    return 1;
  }
  Runtime& runtime = *session.runtime();
  std::unique_ptr<DriveRecorder> recorder;
  if (!options.record.empty()) {
    if (options.fixedFrameTime <= 0.0f)
      Log::Warning(
          "Recording in real time: the replay runs at 1/60 s a frame and may part from the drive; "
          "record with --dt for an exact replay");
    nlohmann::json start = {{"do", "start"},
                            {"scene", runtime.scenes().activeSceneName()},
                            {"seed", options.seed},
                            {"dt", options.fixedFrameTime > 0.0f ? options.fixedFrameTime : kRealtimeFrame}};
    nlohmann::json given = nlohmann::json::object();
    // The recording gets the same settings the session was started with, so a replay can start
    // alike.
    for (const auto& [key, value] : settings) given[key] = value;
    if (!given.empty()) start["settings"] = given;
    recorder = std::make_unique<DriveRecorder>(start, storeStep);
  }

  std::unique_ptr<DesktopShell> desktop;
  // A file already there is not taken for the screenshot: it must be new.
  std::filesystem::file_time_type shotBefore{};
  if (!options.screenshot.empty()) {
    std::error_code ec;
    shotBefore = std::filesystem::last_write_time(options.screenshot, ec);
    // With no earlier file the time stays at the default value, and a file written later differs
    // from it.
    if (ec) shotBefore = {};
  }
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
    // Store pages and banner links go to the desktop's browser.
    Application::SetUrlOpener(std::make_unique<SystemUrlOpener>());
  }
  Log::Info("Started scene " + runtime.scenes().activeSceneName() + (options.headless ? " (headless)" : ""));
  // The headless demo tells what it does on standard output; the log stays on standard error.
  std::unique_ptr<DriveReport> report;
  if (options.headless || !options.report.empty())
    report = std::make_unique<DriveReport>(std::cout, options.report);

  using Clock = std::chrono::steady_clock;
  // The clock starts after loading and opening the window, so the first frame's time leaves them
  // out.
  auto last = Clock::now();
  // Started in the garage, the demo goes into the city and back now and then.
  std::optional<DemoTour> tour;
  if (options.demo && runtime.scenes().activeSceneName() == FirstSceneName()) {
    // The tour's clicks are not the player's: a recording leaves it out.
    if (recorder)
      Log::Info("Recording: the demo's tour from the garage into the city is left out");
    else
      tour.emplace();
  }
  while (!runtime.quitRequested()) {
    // Zero or a negative number means no limit, here and for the seconds below.
    if (options.frames > 0 && Time::frameCount() >= options.frames) break;
    // The small slack absorbs rounding in the summed frame times: with a limit of 1 s, a total of
    // 0.9999995 stops here instead of running one more frame.
    if (options.seconds > 0 && Time::unscaledTime() >= options.seconds - 1e-6) break;
    float dt = options.fixedFrameTime;
    if (dt <= 0.0f) {
      // Real time: pace to 60 frames a second and hand the loop the time that really passed.
      std::this_thread::sleep_until(last + std::chrono::duration<float>(kRealtimeFrame));
      auto now = Clock::now();
      // A frame that took 50 ms hands on 0.05, not 1/60, so game time keeps up with the clock; the
      // sleep then returns at once because its moment has passed.
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    runtime.Step(dt);
    if (recorder) recorder->AfterFrame();
    if (tour) tour->Step();
    if (report) report->AfterFrame();
  }
  Log::Info("Stopped after " + std::to_string(Time::frameCount()) + " frames");
  if (recorder) {
    std::string error = recorder->Write(options.record);
    recorder.reset();
    if (!error.empty()) {
      Log::Error(error);
      return 1;
    }
    Log::Info("Recorded the drive to " + options.record);
  }
  // No report counts as success. The result is kept until the end so that a failed report does not
  // skip the screenshot checks.
  const bool reported = !report || report->Finish();
  report.reset();
  if (desktop && !options.screenshot.empty()) {
    std::error_code ec;
    // The error code is tested last because last_write_time sets it; the time returned on failure
    // could otherwise differ from shotBefore and pass for a new file.
    const bool written = std::filesystem::is_regular_file(options.screenshot, ec) &&
                         std::filesystem::last_write_time(options.screenshot, ec) != shotBefore && !ec;
    // Tested before the general failure to give the exact cause, such as a run limited to 10
    // frames with the screenshot set for frame 30.
    if (desktop->renderer().screenshotPending()) {
      Log::Error("Screenshot " + options.screenshot + " was not written: the run stopped at frame " +
                 std::to_string(Time::frameCount()) + ", before frame " +
                 std::to_string(options.screenshotFrame) + " (--screenshot-frame)");
      return 1;
    }
    if (!written) {
      Log::Error("Screenshot " + options.screenshot + " was not written");
      return 1;
    }
  }
  return reported ? 0 : 1;
}

}  // namespace pc

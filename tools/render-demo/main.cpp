// A window onto a small demo street, to see the renderer, the interface and the
// sounds at work before the game's scenes exist:
//   render-demo                                  drive by in a window
//   render-demo --screenshot demo.png --frames 150   save frame 150 and quit
#include <CLI/CLI.hpp>
#include <chrono>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/input/Input.h"
#include "platform/systems/EngineSystems.h"
#include "tools/render-demo/DemoScene.h"

// Options are parsed into settings before the shell opens, because Open takes them; the engine
// systems join the runtime before that, and the scene loads only once the shell is up. Returns 1
// if the shell can't open.
int main(int argc, char** argv) {
  pc::DesktopSettings settings;
  settings.window.title = "Patrol City - render demo";
  long long frames = 0;
  float dt = 0.0f;
  bool silent = false;
  std::string view = "chase";
  CLI::App cli{"Patrol City render demo: a street with traffic, effects and a HUD."};
  cli.add_option("--screenshot", settings.screenshotPath, "Save a PNG of the last frame and quit");
  // Zero is rejected here, so frames == 0 later means the option was absent.
  cli.add_option("--frames", frames, "Frames to run (and the frame of the screenshot)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--width", settings.window.width, "Window width in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--height", settings.window.height, "Window height in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--dt", dt, "Fixed frame time in seconds (default: real time; 1/60 with --screenshot)")
      ->check(CLI::Range(0.0f, 1.0f));
  cli.add_option("--shadow-map", settings.render.shadowMapSize, "Shadow map size in texels, 0 for none")
      ->check(CLI::Range(0, 8192));
  cli.add_flag("--silent", silent, "Open no sound device");
  cli.add_option("--view", view, "Camera: chase, wreck, canal, ramp or street");
  CLI11_PARSE(cli, argc, argv);

  // Without further options this gives 150 frames of 1/60 s, or 2.5 s of scene time, however long
  // drawing takes. An explicit --dt 0 counts as unset here.
  if (!settings.screenshotPath.empty()) {
    if (frames <= 0) frames = 150;
    if (dt <= 0.0f) dt = 1.0f / 60.0f;
    settings.screenshotFrame = frames;
    settings.quitAfterScreenshot = true;
    settings.window.vsync = false;
  }
  settings.sound = !silent;

  pc::Runtime runtime;
  pc::AddEngineSystems(runtime);
  pc::DesktopShellResult desktop = pc::DesktopShell::Open(runtime, settings);
  if (!desktop) {
    pc::Log::Error(desktop.error);
    return 1;
  }
  // Captures view by value, so the builder keeps its own copy of the name.
  runtime.scenes().Register("Demo", [view](pc::Scene& s) { pc::DemoScene::Build(s, view); });
  runtime.scenes().LoadSceneImmediate("Demo");

  using Clock = std::chrono::steady_clock;
  // Taken after loading, so the first real-time step doesn't include the load time.
  auto last = Clock::now();
  // With frames at 0 there is no frame limit, and only a quit request ends the loop.
  while (!runtime.quitRequested() && (frames <= 0 || pc::Time::frameCount() < frames)) {
    float step = dt;
    // Real time: waits until 16.667 ms after the previous tick, then measures what really passed.
    // A frame that took 25 ms doesn't sleep and gives a step of 0.025. A fixed dt skips both the
    // wait and the clock.
    if (step <= 0.0f) {
      std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
      auto now = Clock::now();
      step = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    runtime.Step(step);
    // Checked after the step, so the loop condition stops before another frame runs.
    if (pc::Input::BackKeyDown()) runtime.RequestQuit();
  }
  const pc::GLFrameStats& stats = desktop.shell->renderer().lastFrameStats();
  pc::Log::Info("Last frame: " + std::to_string(stats.drawCalls) + " draw calls, " +
                std::to_string(stats.triangles) + " triangles, " + std::to_string(stats.shadowCasters) +
                " shadow casters, " + std::to_string(stats.particles) + " particles, " +
                std::to_string(stats.flares) + " flares, " + std::to_string(stats.cpuMilliseconds) + " ms");
  return 0;
}

// The driving scene's whole frame with the city's fleet of 50 vehicles, started
// as the program starts it: headless (game logic, physics, traffic, visibility),
// and drawn into a 1280 × 720 window with its interface. The drawn one needs a
// display with OpenGL 3.3 (xvfb-run works) and says so when there is none.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/GameSession.h"
#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/store/KeyValueStore.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// [Units: s] Game time before measuring: the fleet spawns on the first frame
// and settles into its calculation modes.
constexpr float kWarmUp = 3.0f;

// One run of the game in a fresh data folder, optionally with its window.
class Drive {
 public:
  ~Drive() {
    desktop.reset();
    session.reset();
    KeyValueStore::Default().Close();
    std::error_code ec;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ec);
  }

  // Empty on success, else why the drive could not start.
  std::string Start(bool windowed) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return "no temporary folder";
    mFolder = pattern;
    Log::SetConsoleEnabled(false);
    AppOptions options;
    options.headless = !windowed;
    options.demo = true;
    options.dataDir = mFolder.string();
    options.fixedFrameTime = kFrame;
    options.scene = "GamePlay";  // the drive itself, not the menu before it
    session = std::make_unique<GameSession>();
    if (auto r = session->OpenData(options); !r.ok) return r.error;
    if (auto r = session->Start(options, {{"demoDriver", "1"}}); !r.ok) return r.error;
    if (windowed) {
      DesktopSettings ds;
      ds.window.width = 1280;
      ds.window.height = 720;
      ds.window.hidden = true;
      ds.window.vsync = false;
      ds.sound = false;
      DesktopShellResult opened = DesktopShell::Open(runtime(), ds);
      if (!opened) return opened.error;
      desktop = std::move(opened.shell);
    }
    runtime().RunSeconds(kWarmUp, kFrame);
    TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
    if (!traffic || traffic->TotalAIVehicles < 50) return "the city's traffic did not start";
    return {};
  }

  Runtime& runtime() { return *session->runtime(); }

  void Report(benchmark::State& state) {
    Log::SetConsoleEnabled(true);
    const TrafficLaneManager& traffic = *TrafficLaneManager::Instance;
    state.counters["vehicles"] = traffic.TotalAIVehicles;
    state.counters["near"] = traffic.CalcMode0Count + traffic.CalcMode1Count;
    if (desktop) {
      const GLFrameStats& stats = desktop->renderer().lastFrameStats();
      state.counters["drawCalls"] = stats.drawCalls;
      state.counters["triangles"] = stats.triangles;
      state.counters["shadowCasters"] = stats.shadowCasters;
    }
  }

  std::unique_ptr<GameSession> session;
  std::unique_ptr<DesktopShell> desktop;

 private:
  std::filesystem::path mFolder;
};

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

void BM_GamePlayFrameHeadless(benchmark::State& state) {
  Drive drive;
  if (std::string error = drive.Start(false); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) drive.runtime().Step(kFrame);
  drive.Report(state);
}
BENCHMARK(BM_GamePlayFrameHeadless)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Each frame waits for the GPU (glFinish), so a software renderer's work is in the figure.
void BM_GamePlayFrameRendered1280x720(benchmark::State& state) {
  if (!HasDisplay()) {
    state.SkipWithError("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    return;
  }
  Drive drive;
  if (std::string error = drive.Start(true); !error.empty()) {
    state.SkipWithError(("no OpenGL 3.3 window: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    drive.runtime().Step(kFrame);
    glFinish();
  }
  drive.Report(state);
}
BENCHMARK(BM_GamePlayFrameRendered1280x720)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace pc

#include "app/App.h"

#include <chrono>
#include <thread>

#include "app/GameSession.h"
#include "platform/core/Engine.h"

namespace pc {

namespace {
constexpr float kRealtimeFrame = 1.0f / 60.0f;
}  // namespace

int RunApp(const AppOptions& options) {
  GameSession session;
  if (auto r = session.OpenData(options); !r.ok) {
    Log::Error(r.error);
    return 1;
  }
  if (auto r = session.Start(options, {}); !r.ok) {
    Log::Error("Could not start: " + r.error);
    return 1;
  }
  Runtime& runtime = *session.runtime();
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

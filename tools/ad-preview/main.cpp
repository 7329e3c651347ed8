// The house adverts in the game's window, for a look and for screenshots:
//   ad-preview --interstitial docs/ad-interstitial.png --video docs/ad-video.png
// starts the city with the local advert network, shows its interstitial, closes
// it, watches the "2x Fuel" video and saves each picture when it is on screen.
#include <CLI/CLI.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "ads/AdManager.h"
#include "app/GameSession.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/core/Engine.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/ui/UI.h"
#include "scene/GameManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs frames at 60 a second until `done` holds or `seconds` pass.
bool RunUntil(pc::Runtime& runtime, const std::function<bool()>& done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  auto last = Clock::now();
  while (Clock::now() < until && !runtime.quitRequested()) {
    std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
    const auto now = Clock::now();
    runtime.Step(std::chrono::duration<float>(now - last).count());
    last = now;
    if (done()) return true;
  }
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  std::string interstitialShot, videoShot, rewardShot, bannerShot;
  pc::AppOptions options;
  CLI::App cli{"Shows the house adverts over the city and saves screenshots of them."};
  cli.add_option("--interstitial", interstitialShot, "PNG of the interstitial");
  cli.add_option("--video", videoShot, "PNG of the rewarded video while it counts down");
  cli.add_option("--reward", rewardShot, "PNG of the rewarded video once it paid");
  cli.add_option("--banner", bannerShot, "PNG of the medium-rectangle banner the fuel-end window shows");
  cli.add_option("--width", options.width, "Window width in pixels")->check(CLI::Range(160, 7680));
  cli.add_option("--height", options.height, "Window height in pixels")->check(CLI::Range(90, 4320));
  CLI11_PARSE(cli, argc, argv);

  pc::GameSession session;
  options.scene = "GamePlay";
  session.OpenData(options);
  if (auto r =
          session.Start(options, {{"adNetwork", "local"}, {"adLoadDelay", "0.3"}, {"adVideoSeconds", "5"}});
      !r.ok) {
    pc::Log::Error(r.error);
    return 1;
  }
  pc::Runtime& runtime = *session.runtime();
  pc::DesktopSettings settings;
  settings.window.width = options.width;
  settings.window.height = options.height;
  settings.window.title = "Patrol City - house adverts";
  settings.sound = false;
  pc::DesktopShellResult desktop = pc::DesktopShell::Open(runtime, settings);
  if (!desktop) {
    pc::Log::Error(desktop.error);
    return 1;
  }
  auto save = [&](const std::string& path) {
    if (path.empty()) return;
    // A few frames, so the picture is drawn (software GL under Xvfb is slow).
    for (int i = 0; i < 8; ++i)
      RunUntil(
          runtime, [] { return true; }, 1.0);
    std::string error;
    if (desktop.shell->SaveScreenshot(path, &error)) {
      pc::Log::Info("Saved " + path);
    } else {
      pc::Log::Error(error);
    }
  };
  auto* network = dynamic_cast<pc::LocalAdNetwork*>(&pc::AdNetwork::Current());
  if (!network) return 1;

  // The city runs a little, the interstitial the scene asked for loads and shows.
  RunUntil(
      runtime, [] { return pc::AdManager::instance && pc::AdManager::instance->IsInterstitialReady(); },
      10.0);
  RunUntil(
      runtime, [] { return false; }, 1.0);
  pc::AdManager::instance->ShowInterstitial();
  RunUntil(
      runtime, [&] { return network->interstitialShowing(); }, 2.0);
  save(interstitialShot);
  network->CloseFullScreen();

  // The banner the scene loaded hidden, as the fuel-end window shows it.
  RunUntil(
      runtime, [] { return pc::AdManager::instance->bannerView->isLoaded(); }, 10.0);
  pc::AdManager::instance->ShowBannerAd();
  save(bannerShot);
  pc::AdManager::instance->HideBannerAd();

  // The player presses "2x Fuel" and watches the video.
  RunUntil(
      runtime, [] { return pc::AdManager::instance->rewardBasedVideo->IsLoaded(); }, 10.0);
  pc::GameManager::instance->VideoIconFor2xFuel->Press();
  RunUntil(
      runtime, [&] { return network->videoShowing() && network->videoSecondsLeft() < 2.6f; }, 10.0);
  save(videoShot);
  RunUntil(
      runtime, [&] { return network->videoPaid(); }, 10.0);
  save(rewardShot);
  network->CloseFullScreen();
  RunUntil(
      runtime, [] { return false; }, 0.3);
  return pc::GameManager::instance && pc::GameManager::instance->ExtraFueling ? 0 : 1;
}

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "content/PromoBanners.h"
#include "platform/core/Engine.h"
#include "promo/IAS_Manager.h"

namespace pc {
namespace {

// The sample feed of twelve slots over three screens, read from the assets folder.
// After the first fill every refill takes its three images from memory: the cost is
// the feed walk, three map lookups and the two frames a fill waits.
void BM_MainRefillFromMemory(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  Runtime runtime;
  IAS_Manager* manager = nullptr;
  runtime.scenes().Register("Bench", [&](Scene& scene) {
    manager = &scene.CreateObject("IAS_Manager").AddComponent<IAS_Manager>();
    manager->IAS_AdURL = manager->IAS_AdURL_Backscreen = PromoBanners::ResolveFeedURL("file:promo/ad/1.json");
  });
  runtime.scenes().LoadSceneImmediate("Bench");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(manager->Main_IASReady() && manager->Backscreen_IASReady()) &&
         std::chrono::steady_clock::now() < deadline) {
    runtime.Step(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!manager->Main_IASReady()) {
    state.SkipWithError("the sample feed did not load");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    manager->ResetMainBanners();
    while (!manager->Main_IASReady()) {
      runtime.Step(0.02f);
      ++frames;
    }
  }
  state.counters["framesPerRefill"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_MainRefillFromMemory)->Unit(benchmark::kMicrosecond);

// The same refill with the memory cache emptied first: every image comes from its
// cache file (read, decoded, turned into a texture, its time touched).
void BM_MainRefillFromDisk(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  std::string pattern = (std::filesystem::temp_directory_path() / "pc-promo-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temp folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  {
    Runtime runtime;
    IAS_Manager* manager = nullptr;
    runtime.scenes().Register("Bench", [&](Scene& scene) {
      manager = &scene.CreateObject("IAS_Manager").AddComponent<IAS_Manager>();
      manager->IAS_AdURL = manager->IAS_AdURL_Backscreen =
          PromoBanners::ResolveFeedURL("file:promo/ad/1.json");
      manager->CacheFolder = folder;
    });
    runtime.scenes().LoadSceneImmediate("Bench");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(manager->Main_IASReady() && manager->Backscreen_IASReady()) &&
           std::chrono::steady_clock::now() < deadline) {
      runtime.Step(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!manager->Main_IASReady() || std::filesystem::is_empty(folder)) {
      state.SkipWithError("the sample feed did not fill the cache folder");
    } else {
      int fromFile = 0;
      for (auto _ : state) {
        manager->CachedURLs.clear();
        manager->CachedTextures.clear();
        manager->ResetMainBanners();
        while (!manager->Main_IASReady()) runtime.Step(0.02f);
        for (const IAS_BannerSource& source : manager->Main_BannerSources) fromFile += source.from == "file";
      }
      state.counters["filesPerRefill"] =
          static_cast<double>(fromFile) / static_cast<double>(state.iterations());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_MainRefillFromDisk)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pc

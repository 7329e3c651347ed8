#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessRuntime.h"
#include "LocalHttpServer.h"
#include "TempFolder.h"
#include "TestImages.h"
#include "platform/device/ScriptedDeviceBridge.h"
#include "platform/files/WallClock.h"
#include "platform/os/OsSystem.h"
#include "platform/store/KeyValueStore.h"
#include "promo/IAS_CacheNames.h"
#include "promo/IAS_Manager.h"
#include "promo/JarLoader.h"

namespace pc::test {

// One slot of a test feed: its id and the package name of the app it promotes.
struct FeedSlot {
  std::string slotid;
  std::string app;
  int stamp = 1;       // the image's version
  std::string imgurl;  // when set, used instead of the server's image of the app
};

// A headless scene with a promotion manager fed by a local HTTP server: the feed at
// /ad/1.json, one small PNG per app at /img/<app>.png. The device bridge is a
// scripted one; the cache lives in a temporary data folder.
class PromoTest : public ::testing::Test {
 protected:
  static constexpr const char* kStore = "https://store.tolvik.example/apps/details?id=";

  PromoTest() {
    KeyValueStore::Default().Close();
    JarLoader::ResetClassState();
    bridge = std::make_shared<ScriptedDeviceBridge>();
    bridge->AddClass(JarLoader::kPluginClass);
    DeviceBridge::SetCurrent(bridge);
    rt.runtime.AddSystem<OsSystem>();
    dataFolder = temp.Path() / "data";
    std::filesystem::create_directories(dataFolder);
    cacheFolder = dataFolder / IAS_Manager::kCacheFolderName;
  }

  ~PromoTest() override {
    DeviceBridge::SetCurrent(nullptr);
    JarLoader::ResetClassState();
    WallClock::Reset();
    KeyValueStore::Default().Close();
  }

  static std::string AdURL(const std::string& app) { return kStore + app; }
  std::string ImageURL(const std::string& app, int stamp) const {
    return server.Url("/img/" + app + ".png?" + std::to_string(stamp));
  }
  static std::string ImagePng(const std::string& app) {
    uint32_t h = 2166136261u;
    for (char c : app) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return EncodePng(4, 2, TwoBands(4, 2, h | 0xFFu, 0x000000FFu));
  }

  static std::string FeedJson(const std::vector<FeedSlot>& slots,
                              const std::function<std::string(const FeedSlot&)>& img) {
    std::string out = "{\"slots\":[";
    for (size_t i = 0; i < slots.size(); ++i) {
      const FeedSlot& s = slots[i];
      out += (i ? "," : "") + std::string("{\"slotid\":\"") + s.slotid + "\",\"adurl\":\"" + AdURL(s.app) +
             "\",\"imgurl\":\"" + img(s) + "\"}";
    }
    return out + "]}";
  }

  // Serves the feed and every app's image.
  void ServeFeed(const std::vector<FeedSlot>& slots, const std::string& path = "/ad/1.json") {
    for (const FeedSlot& s : slots) server.Serve("/img/" + s.app + ".png", 200, "image/png", ImagePng(s.app));
    server.Serve(path, 200, "application/json", FeedJson(slots, [this](const FeedSlot& s) {
                   return s.imgurl.empty() ? ImageURL(s.app, s.stamp) : s.imgurl;
                 }));
  }

  // A scene "Promo" with the manager, configured before its first frame.
  IAS_Manager& StartManager(const std::function<void(IAS_Manager&)>& configure = {}) {
    IAS_Manager* made = nullptr;
    rt.Load("Promo", [&](Scene& scene) {
      IAS_Manager& m = scene.CreateObject("IAS_Manager").AddComponent<IAS_Manager>();
      m.IAS_AdURL = m.IAS_AdURL_Backscreen = server.Url("/ad/1.json");
      m.BundleID = "com.tolvik.patrolcity";
      m.CacheFolder = cacheFolder;
      m.DebugHook = [this](const std::string& line) { debug.push_back(line); };
      if (configure) configure(m);
      made = &m;
    });
    return *made;
  }

  // Runs frames in real time until `done` holds; false after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      rt.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool WaitReady(IAS_Manager& m, double seconds = 10.0) {
    return RunUntil([&] { return m.Main_IASReady() && m.Backscreen_IASReady(); }, seconds);
  }
  // Until no fill of either set runs any more (complete, or ended by an error).
  bool WaitSettled(IAS_Manager& m, double seconds = 15.0) {
    rt.Frames(1);
    return RunUntil([&] { return !m.mainFillRunning() && !m.backscreenFillRunning(); }, seconds);
  }

  // Slot ids of the main banners, "1a" ...
  static std::vector<std::string> MainSlots(const IAS_Manager& m) { return m.Main_BannerSlotIDs; }

  bool DebugContains(const std::string& text) const {
    for (const std::string& line : debug)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  HeadlessRuntime rt;
  LocalHttpServer server;
  TempFolder temp{"pc-promo"};
  std::filesystem::path dataFolder;
  std::filesystem::path cacheFolder;
  std::shared_ptr<ScriptedDeviceBridge> bridge;
  std::vector<std::string> debug;
};

}  // namespace pc::test

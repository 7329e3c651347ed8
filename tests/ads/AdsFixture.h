#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "HeadlessRuntime.h"
#include "ads/AdManager.h"
#include "ads/AdRewardTargets.h"
#include "platform/ads/ScriptedAdNetwork.h"
#include "platform/audio/AudioSystem.h"
#include "platform/store/KeyValueStore.h"

namespace pc::test {

// Stands in for a scene controller that takes a reward (the garage's car reward,
// the driving scene's fuel reward): it registers when it wakes.
class RewardReceiver : public Component {
 public:
  bool forCar = false;
  int* paid = nullptr;  // outlives the receiver, so a test can count after it is gone
  void Awake() override {
    auto pay = [this] { ++*paid; };
    if (forCar) {
      AdRewardTargets::SetCarTarget(*this, pay);
    } else {
      AdRewardTargets::SetFuelTarget(*this, pay);
    }
  }
};

// A scene with one advert manager over a fresh scripted SDK, its store in a temp
// folder, and a fresh mixer. Start() runs the manager's first frame.
class AdsFixture : public ::testing::Test {
 protected:
  AdsFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-ads-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mFolder = pattern;
    StoreOpenResult opened = KeyValueStore::Default().Open(mFolder / KeyValueStore::kDefaultFileName);
    if (!opened.ok) throw std::runtime_error(opened.error);
    audio = &rt.runtime.AddSystem<AudioSystem>();
    AdNetwork::SetCurrent(sdk);
    AdRewardTargets::Clear();
  }
  ~AdsFixture() override {
    AdNetwork::SetCurrent(nullptr);
    AdRewardTargets::Clear();
    KeyValueStore::Default().Close();
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }

  static void Configure(AdManager& m) {
    m.ANDROID_AppId = "app-id";
    m.ANDROID_BannerId = "banner-id";
    m.ANDROID_InterstitialId = "inter-id";
    m.ANDROID_RewardedId_Fuel = "fuel-id";
    m.ANDROID_RewardedId_Vehicle = "vehicle-id";
  }

  // A scene "First" with the manager (set up by `setup`) and whatever `more` adds.
  void Start(std::function<void(AdManager&)> setup = {}, std::function<void(Scene&)> more = {}) {
    rt.Load("First", [setup, more](Scene& s) {
      AdManager& m = s.CreateObject("AdManager").AddComponent<AdManager>();
      Configure(m);
      if (setup) setup(m);
      if (more) more(s);
    });
    rt.Frames(1);
    ads = AdManager::instance.get();
    ASSERT_NE(ads, nullptr);
  }

  // Queues an event of the latest advert of that kind and lets a frame deliver it.
  void Raise(AdObject::Kind kind, AdEventKind event, std::string message = {}) {
    ASSERT_TRUE(sdk->Raise(kind, event, std::move(message)));
    rt.Frames(1);
  }
  void RaiseVideo(AdEventKind event) { Raise(AdObject::Kind::RewardedVideo, event); }

  int CountCalls(const std::string& call) const {
    return static_cast<int>(std::count(sdk->calls().begin(), sdk->calls().end(), call));
  }
  std::vector<std::string> CallsSinceClear() const { return {sdk->calls().begin(), sdk->calls().end()}; }
  std::string BannerLabel() const { return "Banner#" + std::to_string(ads->bannerView->id()); }
  std::string InterstitialLabel() const { return "Interstitial#" + std::to_string(ads->interstitial->id()); }

  void SetFlags(int car, int fuel) {
    KeyValueStore::Default().SetInt("AdForCar", car);
    KeyValueStore::Default().SetInt("AdForFuel", fuel);
  }
  int TotalVideos() const { return KeyValueStore::Default().GetInt("TotalVideosWatched", 0); }

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  std::shared_ptr<ScriptedAdNetwork> sdk = std::make_shared<ScriptedAdNetwork>();
  AdManager* ads = nullptr;

 private:
  std::filesystem::path mFolder;
};

}  // namespace pc::test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "content/PlayerCars.h"
#include "dressing/policeSirens.h"
#include "platform/audio/Audio.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/render/LensFlare.h"
#include "platform/ui/UIImage.h"

namespace pc {
namespace {

// A frame time that is exact in binary, so the pattern delays count down to
// known frames: 0.15 s runs out in frame 10, 0.2 s in 13, 0.25 s in 16 (to
// exactly 0), 0.35 s in 23.
constexpr float kDt = 1.0f / 64.0f;

struct LightBarSetup {
  int pattern = 0;
  int lights = 4;
  float brightness = 0.5f;  // the siren's lit value
  float startLit = 0.5f;    // each flare's authored brightness
};

// A car with an audio source (the siren clip), a light bar of flares and a
// policeSirens, in a scene of the given name, woken when the scene loads.
class SirenFixture : public ::testing::Test {
 protected:
  void Build(const LightBarSetup& bar, const std::string& sceneName = "GamePlay") {
    rt.Load(sceneName, [this, bar](Scene& s) {
      SceneObject& car = s.CreateObject("Car");
      AudioSource& audio = car.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Siren));
      audio.loop = true;
      audio.playOnAwake = false;
      siren = &car.AddComponent<policeSirens>();
      siren->vehicleID = bar.pattern;
      siren->brightness = bar.brightness;
      for (int i = 0; i < bar.lights; ++i) {
        SceneObject& light = s.CreateObject("Light" + std::to_string(i), &car.node());
        LensFlare& flare = light.AddComponent<LensFlare>();
        flare.brightness = bar.startLit;
        flares.push_back(&flare);
        siren->Sirens.emplace_back(flare);
      }
      SceneObject& iconObject = s.CreateObject("SirenOffPng");
      siren->sirenIcon = iconObject.AddComponent<UIImage>();
      this->icon = &iconObject;
    });
  }

  // The frames (1-based) in which each light changed, over `frames` frames.
  std::vector<std::vector<int>> ToggleFrames(int frames) {
    std::vector<std::vector<int>> toggles(flares.size());
    std::vector<float> last;
    for (LensFlare* f : flares) last.push_back(f->brightness);
    for (int frame = 1; frame <= frames; ++frame) {
      rt.Frames(1, kDt);
      for (size_t i = 0; i < flares.size(); ++i) {
        if (flares[i]->brightness != last[i]) toggles[i].push_back(frame);
        last[i] = flares[i]->brightness;
      }
    }
    return toggles;
  }

  AudioSource& audio() { return *siren->sirenAudio; }

  test::HeadlessRuntime rt;
  policeSirens* siren = nullptr;
  std::vector<LensFlare*> flares;
  SceneObject* icon = nullptr;
};

std::vector<int> Every(int first, int period, int upTo) {
  std::vector<int> out;
  for (int f = first; f <= upTo; f += period) out.push_back(f);
  return out;
}

TEST(SirenTimingTest, StartsDisabledAtZero) {
  SirenTiming t;
  EXPECT_FALSE(t.enabled());
  EXPECT_EQ(t.timer(), 0.0f);
}

TEST(policeSirensPatternTest, FlashDelaysByPatternAndLight) {
  const struct {
    int pattern;
    float first, middle, rest;  // lights 0-1, 2-4, 5 on
  } table[] = {{1, 0.2f, 0.2f, 0.2f},   {2, 0.15f, 0.15f, 0.15f}, {3, 0.0f, 0.35f, 0.35f},
               {4, 0.0f, 0.35f, 0.35f}, {5, 0.0f, 0.15f, 0.25f},  {6, 0.0f, 0.25f, 0.5f}};
  for (const auto& row : table) {
    const float expected[] = {row.first,  row.first, row.middle, row.middle,
                              row.middle, row.rest,  row.rest,   row.rest};
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(policeSirens::FlashDelay(row.pattern, i), expected[i]) << row.pattern << " " << i;
  }
  for (int pattern : {0, 7, -1, 100}) EXPECT_LT(policeSirens::FlashDelay(pattern, 0), 0.0f) << pattern;
}

struct PatternCase {
  const char* name;
  LightBarSetup bar;
  // Expected toggle frames of each light over 50 frames.
  std::vector<std::vector<int>> toggles;
};

class policeSirensFlashTest : public SirenFixture, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(policeSirensFlashTest, EachLightTogglesOncePerCycleAtItsDelay) {
  const PatternCase& c = GetParam();
  Build(c.bar);
  ASSERT_EQ(siren->SirenTimer.size(), static_cast<size_t>(c.bar.lights));
  EXPECT_EQ(ToggleFrames(50), c.toggles);
}

std::vector<std::vector<int>> Repeat(const std::vector<int>& frames, int lights) {
  return std::vector<std::vector<int>>(static_cast<size_t>(lights), frames);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, policeSirensFlashTest,
    ::testing::Values(
        // No pattern: no delay is written, every timer stays spent and every light toggles every frame.
        PatternCase{"Pattern0", {0, 4}, Repeat(Every(1, 1, 50), 4)},
        // One light is both the first and the last, with delay 0: it toggles every frame.
        PatternCase{"Pattern3SingleLight", {3, 1}, {Every(1, 1, 50)}},
        // All together every 0.2 s.
        PatternCase{"Pattern1", {1, 4}, Repeat(Every(13, 13, 50), 4)},
        // The first pair at each cycle's start, the others at its end (0.35 s): they alternate.
        PatternCase{
            "Pattern3", {3, 4}, {Every(1, 23, 50), Every(1, 23, 50), Every(23, 23, 50), Every(23, 23, 50)}},
        // Eight lights: 0-1 the frame after each cycle start, 2-4 at 0.15 s, 5-7 at 0.25 s
        // when the next cycle starts.
        PatternCase{"Pattern5EightLights",
                    {5, 8},
                    {Every(1, 16, 50), Every(1, 16, 50), Every(10, 16, 50), Every(10, 16, 50),
                     Every(10, 16, 50), Every(16, 16, 50), Every(16, 16, 50), Every(16, 16, 50)}}),
    [](const ::testing::TestParamInfo<PatternCase>& param) { return std::string(param.param.name); });

TEST_F(SirenFixture, ALightSwitchesBetweenDarkAndTheSirensBrightness) {
  Build({1, 2, 0.8f, 0.0f});
  rt.Frames(13, kDt);
  EXPECT_EQ(flares[0]->brightness, 0.8f);
  rt.Frames(13, kDt);
  EXPECT_EQ(flares[0]->brightness, 0.0f);
}

TEST_F(SirenFixture, InTheDrivingSceneTheSirenStartsOneSecondAfterTheCarWakes) {
  Build({3, 4});
  EXPECT_EQ(policeSirens::Instance.get(), siren);
  ASSERT_TRUE(siren->sirenAudio);
  EXPECT_TRUE(audio().enabled());
  EXPECT_TRUE(audio().isWaitingToPlay());
  rt.Frames(45, 0.02f);
  EXPECT_FALSE(audio().isPlaying()) << "0.9 s";
  rt.Frames(10, 0.02f);
  EXPECT_TRUE(audio().isPlaying());
}

TEST_F(SirenFixture, InAnyOtherSceneTheLightsFlashAndTheSirenStaysSilent) {
  Build({3, 4}, "Garage");
  EXPECT_FALSE(audio().enabled());
  const auto toggles = ToggleFrames(50);
  EXPECT_EQ(toggles[0], Every(1, 23, 50));
  rt.Frames(200, 0.02f);
  EXPECT_FALSE(audio().isPlaying());
  EXPECT_FALSE(audio().isWaitingToPlay());
  EXPECT_TRUE(siren->moop_enabled);
}

TEST_F(SirenFixture, TwoPressesHideAndSilenceThenShowAtOnceAndSoundASecondLater) {
  Build({3, 4});
  rt.Frames(80, 0.02f);
  ASSERT_TRUE(audio().isPlaying());
  rt.Frames(5, kDt);

  siren->AlarmSet();
  EXPECT_FALSE(siren->moop_enabled);
  EXPECT_FALSE(audio().isPlaying());
  EXPECT_FALSE(audio().enabled());
  EXPECT_FALSE(icon->activeSelf());
  for (LensFlare* f : flares) EXPECT_FALSE(f->owner().activeSelf());
  // Switched off, the flashing holds where it was.
  std::vector<float> timers, brightness;
  for (const SirenTiming& t : siren->SirenTimer) timers.push_back(t.timer());
  for (LensFlare* f : flares) brightness.push_back(f->brightness);
  rt.Frames(100, 0.02f);
  for (size_t i = 0; i < flares.size(); ++i) {
    EXPECT_EQ(siren->SirenTimer[i].timer(), timers[i]);
    EXPECT_EQ(flares[i]->brightness, brightness[i]);
  }
  EXPECT_FALSE(audio().isPlaying());

  siren->AlarmSet();
  EXPECT_TRUE(siren->moop_enabled);
  EXPECT_TRUE(icon->activeSelf());
  for (LensFlare* f : flares) EXPECT_TRUE(f->owner().activeSelf());
  EXPECT_TRUE(audio().enabled());
  EXPECT_FALSE(audio().isPlaying());
  rt.Frames(1, kDt);
  // The timers go on from their stored values.
  EXPECT_EQ(siren->SirenTimer[2].timer(), timers[2] - kDt);
  rt.Frames(45, 0.02f);
  EXPECT_FALSE(audio().isPlaying());
  rt.Frames(10, 0.02f);
  EXPECT_TRUE(audio().isPlaying());
}

TEST_F(SirenFixture, AlarmOffAndOnTouchOnlyTheSoundAndOnlyWhileSwitchedOn) {
  Build({3, 4});
  rt.Frames(60, 0.02f);
  siren->AlarmOff();
  EXPECT_FALSE(audio().enabled());
  EXPECT_FALSE(audio().isPlaying());
  EXPECT_FALSE(ToggleFrames(30)[0].empty()) << "the lights flash on";
  siren->AlarmOn();
  EXPECT_TRUE(audio().enabled());
  EXPECT_TRUE(audio().isWaitingToPlay());

  siren->AlarmSet();  // off
  siren->AlarmOn();
  EXPECT_FALSE(audio().enabled()) << "switched off, AlarmOn does nothing";
}

TEST_F(SirenFixture, ToggleSirensSwitchesTheLightComponentsAndTheSoundButNotTheIcon) {
  Build({3, 4});
  rt.Frames(60, 0.02f);
  siren->ToggleSirens();
  EXPECT_FALSE(siren->moop_enabled);
  for (LensFlare* f : flares) {
    EXPECT_FALSE(f->enabled());
    EXPECT_TRUE(f->owner().activeSelf());
  }
  EXPECT_FALSE(audio().enabled());
  EXPECT_TRUE(icon->activeSelf());
  siren->ToggleSirens();
  for (LensFlare* f : flares) EXPECT_TRUE(f->enabled());
  EXPECT_TRUE(audio().isPlaying()) << "at once, no delay";
}

TEST_F(SirenFixture, AnOlderSirenGoingAwayLeavesTheNewerOneAsInstance) {
  Build({3, 1});
  SceneObject& second = rt.scene().CreateObject("Second car");
  policeSirens& newer = second.AddComponent<policeSirens>();
  EXPECT_EQ(policeSirens::Instance.get(), &newer);
  Destroy(siren->owner());
  rt.Frames(1);
  EXPECT_EQ(policeSirens::Instance.get(), &newer);
  newer.AlarmSet();  // no audio, no lights, no icon: nothing to touch
  EXPECT_FALSE(newer.moop_enabled);
  Destroy(second);
  rt.Frames(1);
  EXPECT_FALSE(policeSirens::Instance);
}

// The game's own cars, as the garage shows them and as the city creates them.
class PlayerCarSirenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerCarSirenTest, EveryCarFlashesItsLightBarAndSoundsOnlyInTheCity) {
  const std::string sceneName = GetParam();
  const bool city = sceneName == "GamePlay";
  for (const Template& car : PlayerCars::Templates()) {
    test::HeadlessRuntime rt;
    rt.Load(sceneName, [](Scene&) {});
    SceneObject& obj = Instantiate(car, Vector3::zero(), Quaternion::identity());
    policeSirens* siren = obj.GetComponent<policeSirens>();
    ASSERT_NE(siren, nullptr) << car.name();
    EXPECT_GE(siren->vehicleID, 1);
    EXPECT_LE(siren->vehicleID, 6);
    ASSERT_EQ(siren->Sirens.size(), 4u);
    ASSERT_TRUE(siren->sirenAudio);
    ASSERT_TRUE(siren->sirenAudio->clip);
    EXPECT_TRUE(siren->sirenAudio->loop);
    int toggles = 0;
    std::vector<float> last;
    for (const auto& f : siren->Sirens) last.push_back(f->brightness);
    for (int frame = 0; frame < 100; ++frame) {
      rt.Frames(1);
      for (size_t i = 0; i < last.size(); ++i) {
        if (siren->Sirens[i]->brightness != last[i]) ++toggles;
        last[i] = siren->Sirens[i]->brightness;
      }
    }
    EXPECT_GE(toggles, 16) << car.name() << ": four lights, several cycles in 2 s";
    EXPECT_EQ(siren->sirenAudio->isPlaying(), city) << car.name();
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PlayerCarSirenTest, ::testing::Values("GamePlay", "Garage"));

}  // namespace
}  // namespace pc

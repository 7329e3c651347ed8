/*
 * Checks how a clip's length and frame count follow from its samples, and how values outside the
 * limits are clamped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessRuntime.h"
#include "platform/audio/AudioClip.h"

namespace pc {
namespace {

TEST(AudioClipTest, ALengthFollowsFromTheSamplesOfAProceduralClip) {
  // 44101 stereo samples make 22050 whole frames and one spare sample; 22050 / 44100 gives 0.5 s.
  auto clip = AudioClip::FromSamples("beep", std::vector<float>(2 * 22050 + 1, 0.1f), 2, 44100);
  EXPECT_EQ(clip->name(), "beep");
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);
  EXPECT_EQ(clip->frameCount(), 22050);
  EXPECT_EQ(clip->samples().size(), 2u * 22050u) << "the partial frame is dropped";
  EXPECT_TRUE(clip->hasSamples());
  EXPECT_EQ(AudioClip::Create("honk", 0.5f)->frameCount(), 22050);
}

TEST(AudioClipTest, ValuesOutsideTheLimitsAreBroughtInsideWithAWarning) {
  // Needed for its log, where the warnings are looked up.
  test::HeadlessRuntime rt;
  auto clip = AudioClip::Create("bad", -2.0f, 0, 1);
  EXPECT_EQ(clip->length(), 0.0f);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->sampleRate(), AudioClip::kMinSampleRate);
  EXPECT_TRUE(rt.log.Contains(LogLevel::Warning, "AudioClip bad: channels 0 is outside 1..8, using 1"));
  EXPECT_TRUE(rt.log.Contains(LogLevel::Warning, "AudioClip bad: length"));
  // NaN compares false with everything, so a plain range check would let it through.
  EXPECT_EQ(AudioClip::Create("nan", std::nanf(""))->length(), 0.0f);
}

}  // namespace
}  // namespace pc

/*
 * Drives a VoiceMixer directly, without an audio device. Each test fills an AudioMix, hands it
 * over with Apply, pulls stereo samples out with Render and compares them with values worked out
 * by hand. The mixer keeps its voices between calls, so a later Apply alters what is already
 * playing and each Render goes on where the last one ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/sdl/VoiceMixer.h"

namespace pc {
namespace {

constexpr int kRate = 48000;

// A clip that holds one value: what comes out shows gain and timing plainly.
std::shared_ptr<const AudioClip> Level(float value, float seconds, int rate = kRate) {
  // The sample count is seconds times rate with the fraction cut off: 0.1 s at 48000 gives 4800
  // samples, one per frame.
  return AudioClip::FromSamples("Level", std::vector<float>(static_cast<size_t>(seconds * rate), value), 1,
                                rate);
}

AudioVoice Voice(uint64_t id, std::shared_ptr<const AudioClip> clip, float volume = 1.0f, bool loop = false) {
  AudioVoice v;
  v.id = id;
  v.clip = std::move(clip);
  v.volume = volume;
  v.loop = loop;
  return v;
}

struct Stereo {
  std::vector<float> data;
  // Samples alternate left and right, so frame 100 sits at indices 200 and 201.
  float left(int frame) const { return data[static_cast<size_t>(frame) * 2]; }
  float right(int frame) const { return data[static_cast<size_t>(frame) * 2 + 1]; }
};

Stereo Render(VoiceMixer& m, int frames) {
  Stereo s;
  s.data.resize(static_cast<size_t>(frames) * 2);
  m.Render(s.data.data(), frames);
  return s;
}

TEST(VoiceMixer, AVoiceFadesInQuicklyPlaysAtItsVolumeTimesTheMasterVolumeAndFadesOutWhenItStops) {
  VoiceMixer m(kRate);
  AudioMix mix;
  mix.masterVolume = 0.5f;
  mix.voices.push_back(Voice(1, Level(0.4f, 1.0f), 0.8f, true));
  m.Apply(mix);
  Stereo first = Render(m, 960);  // 20 ms
  EXPECT_LT(std::fabs(first.left(0)), 0.02f) << "no click at the start";
  // By the last of 960 frames the fade-in is over and the full product shows: 0.4 × 0.8 × 0.5 =
  // 0.16.
  EXPECT_NEAR(first.left(959), 0.4f * 0.8f * 0.5f, 1e-3f);
  EXPECT_NEAR(first.right(959), 0.4f * 0.8f * 0.5f, 1e-3f);

  // Leaving a voice out of the mix is what stops it. It must still be above 0.1 on the next frame,
  // and be silent and dropped 20 ms later.
  m.Apply(AudioMix{});  // the game stopped it
  Stereo after = Render(m, 960);
  EXPECT_GT(after.left(0), 0.1f) << "fades, not cut";
  EXPECT_NEAR(after.left(959), 0.0f, 1e-4f);
  EXPECT_EQ(m.activeVoices(), 0);
}

TEST(VoiceMixer, PitchPlaysAOneShotFasterAndItDoesNotStartAgainWhileStillListed) {
  VoiceMixer m(kRate);
  AudioMix mix;
  AudioVoice v = Voice(7, Level(0.5f, 0.1f));  // 4800 frames
  v.pitch = 2.0f;
  mix.voices.push_back(v);
  m.Apply(mix);
  Stereo s = Render(m, 4800);
  // At pitch 2 the 4800-frame clip lasts 2400 output frames: frame 2000 still sounds, frame 2500
  // lies past the end.
  EXPECT_NEAR(s.left(2000), 0.5f, 1e-3f);
  EXPECT_EQ(s.left(2500), 0.0f) << "over after half the frames at twice the speed";
  m.Apply(mix);  // the game still lists it for a moment
  EXPECT_EQ(Render(m, 480).left(100), 0.0f);
  m.Apply(AudioMix{});
  Render(m, 16);
  EXPECT_EQ(m.activeVoices(), 0);
}

TEST(VoiceMixer, AVoiceStartsWhereTheGameSaysAndFollowsItOnlyWhenItJumps) {
  VoiceMixer m(kRate);
  // A ramp 0..1 over one second: the output value tells the position.
  std::vector<float> ramp(kRate);
  for (int i = 0; i < kRate; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i) / kRate;
  auto clip = AudioClip::FromSamples("Ramp", ramp, 1, kRate);
  AudioMix mix;
  AudioVoice v = Voice(3, clip);
  v.time = 0.5;
  mix.voices.push_back(v);
  m.Apply(mix);
  // Starting at 0.5 s means ramp sample 24000; frame 479 reads 24479 / 48000, about 0.51.
  EXPECT_NEAR(Render(m, 480).left(479), 0.51f, 0.002f);
  // A picture a little behind the sound (the device runs ahead) changes nothing.
  mix.voices[0].time = 0.505;
  m.Apply(mix);
  // The voice already stands at 0.51. The tolerance of 0.002 would catch a mixer that went back to
  // 0.505.
  EXPECT_NEAR(Render(m, 1).left(0), 0.51f, 0.002f);
  // The game moved the voice.
  mix.voices[0].time = 0.9;
  m.Apply(mix);
  EXPECT_NEAR(Render(m, 1).left(0), 0.9f, 0.002f);
}

TEST(VoiceMixer, APlacedSoundIsQuieterFarAwayAndLouderOnItsSide) {
  VoiceMixer m(kRate);
  AudioMix mix;
  AudioVoice near = Voice(1, Level(0.5f, 1.0f), 1.0f, true);
  near.spatialBlend = 1.0f;
  near.position = {3, 0, 0};  // to the right of a listener looking along +z
  AudioVoice far = near;
  far.id = 2;
  far.position = {0, 0, 48};  // ahead, 8 × the full-volume distance
  mix.voices = {near};
  m.Apply(mix);
  Stereo s = Render(m, 960);
  EXPECT_GT(s.right(959), s.left(959) * 2.0f);

  // A fresh mixer keeps the near voice's fade-out from leaking into the far one's samples.
  VoiceMixer m2(kRate);
  mix.voices = {far};
  m2.Apply(mix);
  Stereo f = Render(m2, 960);
  EXPECT_NEAR(f.left(959), f.right(959), 1e-4f);
  // Volume falls with the inverse of distance: at 8 times the full-volume distance, 0.5 becomes
  // 0.0625 in both channels.
  EXPECT_NEAR(f.left(959), 0.5f * (VoiceMixer::kFullVolumeDistance / 48.0f), 2e-3f);
}

TEST(VoiceMixer, ManyLoudVoicesStayWithinFullScale) {
  VoiceMixer m(kRate);
  AudioMix mix;
  // Distinct ids make these twelve separate voices, whose plain sum would be 10.8. The output may
  // not pass 1.0, yet must stay above 0.9, so limiting cannot simply turn everything down.
  for (uint64_t i = 1; i <= 12; ++i) mix.voices.push_back(Voice(i, Level(0.9f, 1.0f), 1.0f, true));
  m.Apply(mix);
  Stereo s = Render(m, 2000);
  for (float v : s.data) EXPECT_LE(std::fabs(v), 1.0f);
  EXPECT_GT(s.left(1999), 0.9f);
}

}  // namespace
}  // namespace pc

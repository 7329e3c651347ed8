/*
 * Checks the mixer itself: the history of starts, the master volume and the mix handed to an
 * output. Each start from a source adds one history entry, and each frame submits one AudioMix
 * with the voices that are sounding. The master volume is reached through static calls on
 * AudioListener rather than through a mixer object, and constructing an AudioSystem sets it back
 * to 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AudioFixture.h"
#include "platform/core/Time.h"

namespace pc {
namespace {

using AudioSystemTest = test::AudioFixture;

TEST_F(AudioSystemTest, HistoryRecordsEachStartWithItsSourceClipVolumeAndTime) {
  auto click = AudioClip::Create("click", 0.2f);
  auto bigHit = AudioClip::Create("BigHit", 1.0f);
  source->clip = AudioClip::Create("engine", 4.0f);
  source->SetVolume(0.8f);
  rt.Frames(10);
  source->PlayOneShot(click, 0.7f);
  source->Play();
  source->PlayOneShot(bigHit, 2.0f);  // loud hits go past 1
  // Entries are in the order of the calls. The source's volume and the one-shot's scale are kept
  // apart, here 0.8 and 0.7, not as their product.
  const auto& h = audio->history();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].source, "Car");
  EXPECT_EQ(h[0].clip, "click");
  EXPECT_TRUE(h[0].oneShot);
  EXPECT_FLOAT_EQ(h[0].volumeScale, 0.7f);
  EXPECT_FLOAT_EQ(h[0].volume, 0.8f);
  // 10 frames of 0.02 s.
  EXPECT_NEAR(h[0].time, 0.2, 1e-5);
  EXPECT_EQ(h[0].frame, 10);
  EXPECT_EQ(h[1].clip, "engine");
  EXPECT_FALSE(h[1].oneShot);
  EXPECT_FLOAT_EQ(h[1].volumeScale, 1.0f);
  EXPECT_FLOAT_EQ(h[2].volumeScale, 2.0f);
  EXPECT_EQ(audio->CountPlays("click"), 1);
  EXPECT_FLOAT_EQ(audio->LastPlayOf("BigHit")->volumeScale, 2.0f);
  EXPECT_EQ(audio->LastPlayOf("horn"), nullptr);
}

TEST_F(AudioSystemTest, SoundsPlayOnThroughAPause) {
  source->clip = AudioClip::Create("click", 0.5f);
  Time::SetTimeScale(0.0f);
  source->Play();
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 25);
}

TEST_F(AudioSystemTest, MasterVolumeIsClampedRecordedAndResetByANewMixer) {
  struct Case {
    float set;
    float expected;
  };
  // Clamped to 0..1, with NaN treated as silence.
  for (Case c : {Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.25f, 0.25f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f},
                 Case{std::nanf(""), 0.0f}}) {
    AudioListener::SetVolume(c.set);
    EXPECT_EQ(AudioListener::volume(), c.expected) << c.set;
  }
  AudioListener::SetVolume(0.0f);
  source->PlayOneShot(AudioClip::Create("click", 0.1f), 0.5f);
  EXPECT_EQ(audio->history().back().masterVolume, 0.0f) << "a muted game still starts its sounds";
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(audio->CurrentMix().masterVolume, 0.0f);

  // Construction alone resets the volume; this mixer is never added to the runtime.
  AudioSystem fresh;
  EXPECT_EQ(AudioListener::volume(), 1.0f);
}

// The mixer takes ownership of the output, so the mixes go into a vector that the test owns and
// can still read. Each mix is copied, which keeps earlier frames for comparison.
struct FakeOutput : AudioOutput {
  std::vector<AudioMix>* mixes;
  explicit FakeOutput(std::vector<AudioMix>* out) : mixes(out) {}
  void Submit(const AudioMix& mix) override { mixes->push_back(mix); }
};

TEST_F(AudioSystemTest, TheOutputHearsEachFramesVoicesWithTheirVolumes) {
  std::vector<AudioMix> mixes;
  audio->SetOutput(std::make_unique<FakeOutput>(&mixes));
  source->clip = AudioClip::Create("engine", 1.0f);
  source->loop = true;
  source->SetVolume(0.5f);
  source->node().SetPosition({1, 2, 3});
  source->Play();
  // 0.05 s is two and a half frames, so the click is in the first mix and gone by the third.
  source->PlayOneShot(AudioClip::Create("click", 0.05f), 0.7f);
  AudioListener::SetVolume(0.3f);
  rt.Frames(1);
  ASSERT_EQ(mixes.size(), 1u);
  ASSERT_EQ(mixes[0].voices.size(), 2u);
  // The main voice comes before the one-shots in the mix.
  const AudioVoice& engine = mixes[0].voices[0];
  const AudioVoice& click = mixes[0].voices[1];
  EXPECT_EQ(engine.clip->name(), "engine");
  EXPECT_TRUE(engine.loop);
  EXPECT_FLOAT_EQ(engine.volume, 0.5f);
  // Already one frame in: the voices advance before the mix is submitted.
  EXPECT_NEAR(engine.time, 0.02, 1e-6);
  EXPECT_EQ(engine.position, Vector3(1, 2, 3));
  // 0.5 x 0.7. The master volume is not multiplied in but travels beside the voices.
  EXPECT_FLOAT_EQ(click.volume, 0.35f);
  EXPECT_NE(engine.id, click.id);
  EXPECT_FLOAT_EQ(mixes[0].masterVolume, 0.3f);

  // A muted voice stays in the mix at volume 0 and keeps its id, while pausing takes it out of the
  // mix altogether.
  source->mute = true;
  rt.Frames(2);
  ASSERT_EQ(mixes.back().voices.size(), 1u) << "the click has ended";
  EXPECT_EQ(mixes.back().voices[0].id, engine.id) << "the same voice goes on";
  EXPECT_EQ(mixes.back().voices[0].volume, 0.0f);
  source->Pause();
  rt.Frames(1);
  EXPECT_TRUE(mixes.back().voices.empty());
}

}  // namespace
}  // namespace pc

/*
 * Checks how an audio source starts, advances and ends its sounds. A source has one main voice,
 * played from its clip, and one-shots that sound over it; isPlaying covers both. The tests step
 * frames of 0.02 s and count them until silence, which turns lengths in seconds into exact frame
 * numbers. The mixer's history shows how many starts really happened.
 */
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "platform/core/Time.h"

namespace pc {
namespace {

using AudioSourceTest = test::AudioFixture;

TEST_F(AudioSourceTest, PlaysForTheClipLengthDividedByPitch) {
  struct Case {
    float length;
    float pitch;
    int frames;  // of 0.02 s
  };
  // The count is length / |pitch| / 0.02: 1 s at pitch 2 lasts 0.5 s, or 25 frames, and pitch -2
  // lasts just as long. An empty clip still counts as playing until the next frame.
  const Case cases[] = {
      {1.0f, 1.0f, 50},  {1.0f, 2.0f, 25}, {1.0f, 0.5f, 100},
      {1.0f, -2.0f, 25}, {0.3f, 1.0f, 15}, {0.0f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    source->clip = AudioClip::Create("honk", c.length);
    source->SetPitch(c.pitch);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(test::FramesUntilSilent(rt, *source), c.frames) << c.length << " s at pitch " << c.pitch;
    EXPECT_EQ(source->time(), 0.0);
  }
}

TEST_F(AudioSourceTest, ALoopingSourceKeepsPlayingAndWrapsItsTime) {
  source->clip = AudioClip::Create("siren", 1.0f);
  source->loop = true;
  source->Play();
  rt.Frames(60);  // 1.2 s
  EXPECT_TRUE(source->isPlaying());
  // 1.2 s into a 1 s loop wraps to 0.2 s.
  EXPECT_NEAR(source->time(), 0.2, 1e-4);
  source->loop = false;  // the current pass is the last
  // The remaining 0.8 s take 40 frames, so clearing the flag does not cut the pass short.
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 40);
}

TEST_F(AudioSourceTest, PlayAgainRestartsFromTheBeginning) {
  source->clip = AudioClip::Create("honk", 1.0f);
  source->Play();
  rt.Frames(30);
  source->Play();
  EXPECT_EQ(source->time(), 0.0);
  // The full 50 frames, not the 20 that were left of the first play.
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 50);
  EXPECT_EQ(audio->CountPlays("honk"), 2);
}

TEST_F(AudioSourceTest, DelayedPlayStartsAfterTheDelayInRealTime) {
  source->clip = AudioClip::Create("siren", 1.0f);
  source->SetPitch(2.0f);  // the delay is not shortened by pitch
  // Stops the game clock, so the delay can run out only on the unscaled one.
  Time::SetTimeScale(0.0f);
  source->PlayDelayed(1.0f);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isWaitingToPlay());
  // 49 frames are 0.98 s, one frame short of the delay. The history stays empty until the sound
  // really starts.
  rt.Frames(49);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio->CountPlays("siren"), 0);
  rt.Frames(1);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FALSE(source->isWaitingToPlay());
  ASSERT_EQ(audio->history().size(), 1u);
  EXPECT_NEAR(audio->history()[0].unscaledTime, 1.0, 1e-4);
  EXPECT_EQ(audio->history()[0].time, 0.0) << "the game clock stood still";
  // 1 s at pitch 2 is 25 frames, counted from the frame in which the delay ended.
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 25);
}

TEST_F(AudioSourceTest, StopEndsTheMainVoiceOneShotsAndAWaitingStart) {
  auto hit = AudioClip::Create("hit", 2.0f);
  source->clip = AudioClip::Create("engine", 5.0f);
  source->Play();
  source->PlayOneShot(hit, 0.5f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->oneShotCount(), 0u);

  source->PlayDelayed(0.5f);
  source->Stop();
  // 1 s is twice the delay, so a start that had survived Stop would have shown up by now.
  rt.Frames(50);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio->CountPlays("engine"), 1);
}

TEST_F(AudioSourceTest, OneShotsPlayOverTheMainVoiceWithoutChangingIt) {
  auto click = AudioClip::Create("click", 0.1f);
  source->clip = AudioClip::Create("engine", 1.0f);
  source->PlayOneShot(click, 0.7f);
  EXPECT_TRUE(source->isPlaying()) << "a sounding one-shot counts";
  EXPECT_EQ(source->clip->name(), "engine");
  // The main voice was never started, so the source falls silent with the click after 0.1 s, or 5
  // frames.
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 5);

  source->Play();
  source->PlayOneShot(click, 0.5f);
  source->PlayOneShot(click, 0.5f);
  EXPECT_EQ(source->oneShotCount(), 2u);
  rt.Frames(5);
  EXPECT_EQ(source->oneShotCount(), 0u);
  EXPECT_TRUE(source->isPlaying());
  // The main voice has advanced by just the 5 frames, so the clicks neither restarted nor moved
  // it.
  EXPECT_NEAR(source->time(), 0.1, 1e-4);
}

TEST_F(AudioSourceTest, PauseHoldsEveryVoiceWhereItIs) {
  source->clip = AudioClip::Create("engine", 1.0f);
  source->Play();
  rt.Frames(10);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  // Holds for 2 s, longer than the clip, so a voice that kept running would have ended. It resumes
  // at 0.2 s with 40 frames to go.
  rt.Frames(100);
  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.2, 1e-4);
  EXPECT_EQ(test::FramesUntilSilent(rt, *source), 40);
}

TEST_F(AudioSourceTest, ADisabledSourcePlaysNothingAndDisablingStopsIt) {
  source->clip = AudioClip::Create("engine", 1.0f);
  source->Play();
  source->SetEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  source->PlayOneShot(source->clip);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio->CountPlays("engine"), 1);
  // Play and PlayOneShot each log one refusal, and neither adds to the history.
  EXPECT_EQ(rt.log.Count("on the disabled audio source of Car is ignored"), 2);

  source->SetEnabled(true);
  source->Play();
  source->owner().SetActive(false);
  EXPECT_FALSE(source->isPlaying()) << "deactivating the object stops its sound";
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysTheClipEachTimeTheSourceIsEnabled) {
  source->clip = AudioClip::Create("siren", 3.0f);
  // The fixture turned this off when it made the source, so nothing has played yet. Enabling the
  // source and reactivating its object then give one start each.
  source->playOnAwake = true;
  source->SetEnabled(false);
  source->SetEnabled(true);
  EXPECT_TRUE(source->isPlaying());
  source->owner().SetActive(false);
  source->owner().SetActive(true);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(audio->CountPlays("siren"), 2);
}

TEST_F(AudioSourceTest, VolumeAndPitchAreClampedToTheirRanges) {
  struct Case {
    float set;
    float volume;
    float pitch;
  };
  // Each value goes to both setters: volume is kept within 0..1 and pitch within -3..3. NaN gives
  // volume 0 but pitch 1.
  const Case cases[] = {{0.5f, 0.5f, 0.5f}, {2.0f, 1.0f, 2.0f},   {-1.0f, 0.0f, -1.0f},
                        {9.0f, 1.0f, 3.0f}, {-9.0f, 0.0f, -3.0f}, {std::nanf(""), 0.0f, 1.0f}};
  for (const Case& c : cases) {
    source->SetVolume(c.set);
    source->SetPitch(c.set);
    EXPECT_EQ(source->volume(), c.volume) << c.set;
    EXPECT_EQ(source->pitch(), c.pitch) << c.set;
  }
}

TEST_F(AudioSourceTest, ANullClipPlaysNothingAndADestroyedSourceLeavesTheMixer) {
  // The source has no clip at this point.
  source->Play();
  source->PlayOneShot(nullptr, 1.0f);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(rt.log.Contains("PlayOneShot without a clip on the audio source of Car is ignored"));

  source->clip = AudioClip::Create("engine", 10.0f);
  source->Play();
  EXPECT_EQ(audio->ActiveSources().size(), 1u);
  Destroy(source->owner());
  // The clip lasts 10 s, so after two frames only the destruction can have removed the source.
  rt.Frames(2);
  EXPECT_TRUE(audio->ActiveSources().empty());
}

}  // namespace
}  // namespace pc

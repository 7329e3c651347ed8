/*
 * Checks the sounds that are computed in code, working on their samples without a runtime.
 * Generate builds a clip on each call, Get returns a shared one and Find looks a shared one up by
 * name. Two helpers measure loudness and the jump between neighbouring samples, and the tests use
 * them to judge audibility, fading and loop seams.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/audio/ProceduralClips.h"

namespace pc {
namespace {

// Root mean square of a window, summed in double so that many small squares keep their precision.
// Reading stops at the end of the samples but the division uses the full count, so callers should
// pass a window that fits and is not empty.
float Rms(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0.0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

// The largest step between neighbouring samples inside the clip.
float LargestStep(const std::vector<float>& s) {
  float step = 0.0f;
  for (size_t i = 1; i < s.size(); ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
  return step;
}

TEST(ProceduralClips, EveryClipIsAudibleMonoAt44kHzWithinFullScaleAndTheSameOnEveryRun) {
  struct Expect {
    ProceduralClip kind;
    const char* name;
    float minSeconds, maxSeconds;
  };
  const Expect table[] = {
      {ProceduralClip::Engine, "Engine", 0.2f, 2.0f},     {ProceduralClip::Siren, "Siren", 2.0f, 8.0f},
      {ProceduralClip::Horn, "Horn", 0.3f, 1.5f},         {ProceduralClip::BigHit, "BigHit", 0.6f, 2.0f},
      {ProceduralClip::SmallHit, "SmallHit", 0.1f, 0.6f}, {ProceduralClip::Fire, "Fire", 1.0f, 6.0f},
      {ProceduralClip::Click, "Click", 0.005f, 0.1f}};
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    auto clip = ProceduralClips::Generate(e.kind);
    ASSERT_TRUE(clip->hasSamples());
    EXPECT_EQ(clip->name(), e.name);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 44100);
    EXPECT_GE(clip->length(), e.minSeconds);
    EXPECT_LE(clip->length(), e.maxSeconds);
    float peak = 0.0f;
    for (float v : clip->samples()) {
      // Must come before the peak: std::max keeps its first argument when the second is NaN, so a
      // NaN would slip past the peak check.
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(Rms(clip->samples(), 0, clip->samples().size()), 0.03f);
    // Compares every sample, so a random source that differed between two calls would fail here.
    EXPECT_EQ(ProceduralClips::Generate(e.kind)->samples(), clip->samples()) << "deterministic";
  }
}

TEST(ProceduralClips, LoopsRunOnFromTheirEndIntoTheirStartWithoutAClick) {
  for (ProceduralClip kind : {ProceduralClip::Engine, ProceduralClip::Siren, ProceduralClip::Fire}) {
    auto clip = ProceduralClips::Get(kind);
    SCOPED_TRACE(clip->name());
    // When a loop wraps, its last sample is followed by its first, so that pair is held to the
    // clip's own largest step, with 1% to spare.
    const auto& s = clip->samples();
    // The seam is no bigger a jump than the clip makes anywhere else.
    EXPECT_LE(std::fabs(s.front() - s.back()), LargestStep(s) * 1.01f);
  }
}

TEST(ProceduralClips, OneShotsStartAndEndInSilenceAndHitsFadeAway) {
  for (ProceduralClip kind :
       {ProceduralClip::Horn, ProceduralClip::BigHit, ProceduralClip::SmallHit, ProceduralClip::Click}) {
    auto clip = ProceduralClips::Get(kind);
    SCOPED_TRACE(clip->name());
    // A first or last sample far from zero would be heard as a click.
    EXPECT_NEAR(clip->samples().front(), 0.0f, 0.02f);
    EXPECT_NEAR(clip->samples().back(), 0.0f, 0.02f);
  }
  const auto& hit = ProceduralClips::Get(ProceduralClip::BigHit)->samples();
  // Compares the first and last tenth of the clip. The last window starts at size - tenth, so it
  // ends exactly with the samples.
  const size_t tenth = hit.size() / 10;
  EXPECT_GT(Rms(hit, 0, tenth), 4.0f * Rms(hit, hit.size() - tenth, tenth))
      << "loud at the impact, quiet at the end";
}

TEST(ProceduralClips, SharedClipsAreMadeOnceAndFoundByName) {
  // Compares the pointers, not the samples, so both calls must return the same clip.
  EXPECT_EQ(ProceduralClips::Get(ProceduralClip::Siren), ProceduralClips::Get(ProceduralClip::Siren));
  // The clip's own name is "Siren", so the lookup ignores case. Unknown and empty names give null.
  EXPECT_EQ(ProceduralClips::Find("siren"), ProceduralClips::Get(ProceduralClip::Siren));
  EXPECT_EQ(ProceduralClips::Find("BigHit"), ProceduralClips::Get(ProceduralClip::BigHit));
  EXPECT_EQ(ProceduralClips::Find("Trumpet"), nullptr);
  EXPECT_EQ(ProceduralClips::Find(""), nullptr);
}

}  // namespace
}  // namespace pc

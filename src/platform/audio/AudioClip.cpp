/*
 * Builds clips whose format is forced into range, either from a bare length or from interleaved
 * samples. Both factories go through the one constructor, so the channel count and sample rate are
 * valid before anything divides or multiplies by them. A clip with samples takes its length from
 * them; one without keeps the length it was given.
 */
#include "platform/audio/AudioClip.h"

#include <cmath>

#include "platform/core/Log.h"

namespace pc {

namespace {

int Limited(const std::string& clip, const char* what, int value, int lo, int hi) {
  if (value >= lo && value <= hi) return value;
  int fixed = value < lo ? lo : hi;
  Log::Warning("AudioClip " + clip + ": " + what + " " + std::to_string(value) + " is outside " +
               std::to_string(lo) + ".." + std::to_string(hi) + ", using " + std::to_string(fixed));
  return fixed;
}

}  // namespace

// mName is declared before the other members, so it already holds the name when Limited puts it in
// a warning.
AudioClip::AudioClip(std::string name, float lengthSeconds, int channels, int sampleRate)
    : mName(std::move(name)),
      mLength(lengthSeconds),
      mChannels(Limited(mName, "channels", channels, 1, kMaxChannels)),
      mSampleRate(Limited(mName, "sample rate", sampleRate, kMinSampleRate, kMaxSampleRate)) {
  if (!(std::isfinite(mLength) && mLength >= 0.0f)) {
    Log::Warning("AudioClip " + mName + ": length " + std::to_string(mLength) +
                 " is not a duration, using 0");
    mLength = 0.0f;
  }
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float lengthSeconds, int channels,
                                             int sampleRate) {
  return std::make_shared<AudioClip>(std::move(name), lengthSeconds, channels, sampleRate);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int sampleRate) {
  auto clip = std::make_shared<AudioClip>(std::move(name), 0.0f, channels, sampleRate);
  // Cuts the tail to whole frames: 7 samples in 2 channels become 6, which is 3 frames.
  samples.resize(samples.size() - samples.size() % static_cast<size_t>(clip->mChannels));
  size_t frames = samples.size() / static_cast<size_t>(clip->mChannels);
  clip->mLength = static_cast<float>(static_cast<double>(frames) / clip->mSampleRate);
  clip->mSamples = std::move(samples);
  return clip;
}

long long AudioClip::frameCount() const {
  if (hasSamples()) return static_cast<long long>(mSamples.size() / static_cast<size_t>(mChannels));
  // Rounds to the nearest frame, so a float length slightly under a whole frame does not lose one.
  return std::llround(static_cast<double>(mLength) * mSampleRate);
}

}  // namespace pc

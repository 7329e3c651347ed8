#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pc {

// A sound: its length and format, and the samples when it has them (procedural
// clips fill them; the headless mixer only needs the length). Shared by handle
// (std::shared_ptr<AudioClip>) between the sources that play it; read only once made.
class AudioClip {
 public:
  // [Limit: channels 1..8, sampleRate 8000..192000 Hz, length >= 0 s]
  static constexpr int kMaxChannels = 8;
  static constexpr int kMinSampleRate = 8000;
  static constexpr int kMaxSampleRate = 192000;

  // A clip known only by its length. Values outside the limits are brought inside
  // them with a warning in the log.
  static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds, int channels = 1,
                                           int sampleRate = 44100);
  // A clip from interleaved samples in -1..1; its length follows from their count.
  // A trailing partial frame (fewer samples than channels) is dropped.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples, int channels,
                                                int sampleRate);

  AudioClip(std::string name, float lengthSeconds, int channels, int sampleRate);

  const std::string& name() const { return mName; }
  // [Units: s]
  float length() const { return mLength; }
  int channels() const { return mChannels; }
  // [Units: Hz]
  int sampleRate() const { return mSampleRate; }
  // Sample frames per channel: length × sample rate.
  long long frameCount() const;
  bool hasSamples() const { return !mSamples.empty(); }
  // Interleaved, frameCount() × channels() values; empty for a clip known only by its length.
  const std::vector<float>& samples() const { return mSamples; }

 private:
  std::string mName;
  float mLength;
  int mChannels;
  int mSampleRate;
  std::vector<float> mSamples;
};

}  // namespace pc

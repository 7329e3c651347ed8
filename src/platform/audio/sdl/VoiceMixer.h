#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace pc {

// Turns the game's voices into stereo samples for a sound device. Lives on the
// device's thread: Apply() takes a new picture of what should sound (copied
// from the main thread), Render() fills the device buffer. Voices keep their
// own place in their clip between pictures, so sound never stutters with the
// frame rate; a voice that starts fades in over 2 ms and one that stops fades
// out over 10 ms (as does any change of volume), so nothing clicks. Not
// thread safe: one thread calls both.
class VoiceMixer {
 public:
  // [Units: Hz] [Limit: 8000..192000]
  explicit VoiceMixer(int deviceRate);

  // The voices and master volume from now on. Voices placed in the world
  // (spatialBlend > 0) get quieter with distance from the listener and sit
  // left or right of it.
  void Apply(const AudioMix& mix);
  // Writes `frames` stereo frames (left, right interleaved) in -1..1.
  void Render(float* out, int frames);

  int deviceRate() const { return mRate; }
  // Voices still sounding, fading ones included.
  int activeVoices() const { return static_cast<int>(mVoices.size()); }

  // [Units: m] distance up to which a placed sound plays at full volume; it
  // halves with every doubling of the distance beyond.
  static constexpr float kFullVolumeDistance = 6.0f;
  // [Units: s] a voice further than this from where the game says it is jumps there.
  static constexpr double kResyncSeconds = 0.3;

 private:
  struct Voice {
    uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    double position = 0.0;  // [Units: clip frames]
    float pitch = 1.0f;
    bool loop = false;
    float gainLeft = 0.0f, gainRight = 0.0f;      // now
    float targetLeft = 0.0f, targetRight = 0.0f;  // where the ramp goes
    float stepLeft = 0.0f, stepRight = 0.0f;      // per frame while ramping
    int rampFrames = 0;                           // left in the ramp
    bool listed = true;                           // still in the game's picture
    bool ended = false;                           // ran off the end of a one-shot clip
  };
  void SetTarget(Voice& v, float left, float right);

  std::vector<Voice> mVoices;
  int mRate;
  int mFadeInFrames;
  int mFadeOutFrames;
  // Above full scale the whole mix is turned down at once and comes back up
  // over about half a second; below it nothing is touched.
  float mLimiter = 1.0f;
};

}  // namespace pc

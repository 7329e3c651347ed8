#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

// One sound that is audible now, as the mixer hands it to a device.
struct AudioVoice {
  // Stable while the voice plays; a new Play or one-shot gets a new id.
  uint64_t id = 0;
  std::shared_ptr<const AudioClip> clip;
  // [Units: s] where the voice is in its clip at this frame.
  double time = 0.0;
  // [Limit: >= 0] source volume × one-shot scale (which may exceed 1), 0 when muted;
  // before the master volume.
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  float spatialBlend = 0.0f;
  Vector3 position;
};

// Everything a device needs for one frame.
struct AudioMix {
  std::vector<AudioVoice> voices;
  // [Limit: 0..1]
  float masterVolume = 1.0f;
  Vector3 listenerPosition;
  Quaternion listenerRotation;
};

// Where the mixer's voices go to be heard (the SDL2 audio device in the desktop
// build). Submit is called on the main thread once per frame, in the render pass;
// a device that mixes on its own thread copies what it needs. A voice id that stops
// appearing has stopped (or paused); one that appears for the first time starts at
// its `time`.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Submit(const AudioMix& mix) = 0;
};

}  // namespace pc

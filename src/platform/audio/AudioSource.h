#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace pc {

class AudioSystem;

// A sound emitter on an object: one main voice that plays `clip` (Play, PlayDelayed,
// Stop, Pause) and any number of one-shots laid over it (PlayOneShot; the click
// sounds, the hit sounds). Playback runs on the real-time clock, so sounds go on
// through a pause; the game silences them with the master volume instead.
//
// Playback advances in the AudioSystem's pass at the start of each frame: a voice
// that starts in frame N is at position 0 for the rest of frame N and has advanced by
// frame N+1's time in frame N+1. A non-looping voice lasts its clip's length ÷ |pitch|.
// Without an installed AudioSystem nothing advances and nothing is recorded.
//
// Disabling the source or deactivating its object stops it; enabling it again plays
// `clip` when `playOnAwake` is set.
class AudioSource : public Component {
 public:
  AudioSource() = default;
  explicit AudioSource(std::shared_ptr<AudioClip> clipToPlay) : clip(std::move(clipToPlay)) {}

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  // Play `clip` each time the source becomes enabled and active.
  bool playOnAwake = true;
  // A muted source plays on silently (its voices keep their time).
  bool mute = false;
  // 0: heard the same everywhere; 1: placed at the object's position.
  float spatialBlend = 0.0f;

  // [Limit: 0..1] Clamped; NaN reads as 0.
  float volume() const { return mVolume; }
  void SetVolume(float volume);
  // [Limit: -3..3] Playback speed; a negative pitch plays at |pitch|. Clamped; NaN reads as 1.
  float pitch() const { return mPitch; }
  void SetPitch(float pitch);

  // Starts `clip` from its beginning (again, if it was playing). Does nothing without a
  // clip; warns and does nothing while the source is disabled or inactive.
  void Play();
  // Stops the main voice and starts `clip` after `delay` seconds of real time
  // (delay <= 0 plays now). Nothing plays, and isPlaying() is false, until then.
  void PlayDelayed(float delay);
  // Plays `oneShotClip` once at `volumeScale` × volume(), alongside whatever plays.
  // Neither `clip` nor the main voice changes. Warns and does nothing for a null clip
  // or a disabled source.
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale = 1.0f);
  // Stops the main voice, a pending delayed start and every one-shot.
  void Stop();
  // Holds every voice (and a pending delayed start) where it is.
  void Pause();
  void UnPause();

  // True while any voice of this source plays (not paused, not merely waiting for its
  // delay): a main voice for its clip's length ÷ pitch unless it loops, a one-shot for
  // its own clip's length ÷ pitch.
  bool isPlaying() const;
  // A PlayDelayed start is waiting.
  bool isWaitingToPlay() const { return mDelay > 0.0; }
  bool paused() const { return mPaused; }
  // [Units: s] Position of the main voice in `clip`; 0 when it does not play.
  double time() const { return mPlaying ? mTime : 0.0; }
  // Moves the main voice; clamped into the clip.
  void SetTime(double seconds);
  size_t oneShotCount() const { return mOneShots.size(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AudioSystem;
  struct OneShot {
    std::shared_ptr<AudioClip> clip;
    float volumeScale;
    double time;
    uint64_t voiceId;
  };

  bool CanPlay(const char* what) const;
  void StartMain();
  // Advances every voice by `dt` seconds of real time; called by the AudioSystem.
  void Advance(double dt);
  bool idle() const { return !mPlaying && mOneShots.empty() && mDelay <= 0.0; }

  float mVolume = 1.0f;
  float mPitch = 1.0f;
  bool mPlaying = false;
  bool mPaused = false;
  bool mTracked = false;
  double mTime = 0.0;
  double mDelay = 0.0;  // > 0 while a delayed start waits
  uint64_t mMainVoiceId = 0;
  std::vector<OneShot> mOneShots;
};

}  // namespace pc

/*
 * Keeps the playback state of one source: a main voice, a delay before it and a list of one-shots.
 * Starting a sound sets that state, then asks the current AudioSystem for a voice id, to be
 * tracked and to log the start. The system then calls Advance once per frame, which moves the
 * positions and ends finished voices. Without a system the state is still set, with voice id 0.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

namespace pc {

namespace {

// Real frame times add up in floats; a clip counts as finished this close to its end,
// so a 1 s clip started at a 0.02 s frame rate ends after exactly 50 frames.
constexpr double kEndSlack = 1e-5;

double Speed(float pitch) {
  return std::fabs(static_cast<double>(pitch));
}

}  // namespace

void AudioSource::SetVolume(float volume) {
  mVolume = volume >= 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
}

void AudioSource::SetPitch(float pitch) {
  // NaN is caught first because std::clamp would pass it through.
  mPitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, -3.0f, 3.0f);
}

bool AudioSource::CanPlay(const char* what) const {
  if (isActiveAndEnabled()) return true;
  Log::Warning(std::string(what) + " on the disabled audio source of " + owner().name() + " is ignored");
  return false;
}

void AudioSource::StartMain() {
  AudioSystem* system = AudioSystem::Current();
  mPlaying = true;
  mPaused = false;
  mDelay = 0.0;
  mTime = 0.0;
  // A restart takes a new id, so an output sees it as a new voice and not as the old one jumping
  // back.
  mMainVoiceId = system ? system->NextVoiceId() : 0;
  if (system) {
    system->Track(*this);
    system->Record(*this, *clip, 1.0f, false);
  }
}

void AudioSource::Play() {
  if (!clip || !CanPlay("Play")) return;
  StartMain();
}

void AudioSource::PlayDelayed(float delay) {
  if (!(delay > 0.0f)) {
    Play();
    return;
  }
  if (!clip || !CanPlay("PlayDelayed")) return;
  // The old main voice ends now, while one-shots play on. The start is logged by StartMain when
  // the delay runs out, not here.
  mPlaying = false;
  mTime = 0.0;
  mPaused = false;
  mDelay = delay;
  if (AudioSystem* system = AudioSystem::Current()) system->Track(*this);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale) {
  if (!oneShotClip) {
    Log::Warning("PlayOneShot without a clip on the audio source of " + owner().name() + " is ignored");
    return;
  }
  if (!CanPlay("PlayOneShot")) return;
  // Written as a negated test so that NaN becomes 0 as well. There is no upper limit.
  if (!(volumeScale > 0.0f)) volumeScale = 0.0f;
  AudioSystem* system = AudioSystem::Current();
  mOneShots.push_back({oneShotClip, volumeScale, 0.0, system ? system->NextVoiceId() : 0});
  if (system) {
    system->Track(*this);
    system->Record(*this, *oneShotClip, volumeScale, true);
  }
}

void AudioSource::Stop() {
  mPlaying = false;
  mPaused = false;
  mTime = 0.0;
  mDelay = 0.0;
  mOneShots.clear();
}

void AudioSource::Pause() {
  // An idle source cannot be paused, so a later one-shot is not held by a pause made when nothing
  // played.
  if (!idle()) mPaused = true;
}

void AudioSource::UnPause() {
  mPaused = false;
}

bool AudioSource::isPlaying() const {
  return !mPaused && (mPlaying || !mOneShots.empty());
}

void AudioSource::SetTime(double seconds) {
  double length = clip ? clip->length() : 0.0;
  mTime = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, length);
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::Advance(double dt) {
  if (mPaused) return;
  const double step = dt * Speed(mPitch);
  if (mDelay > 0.0) {
    // The delay is real time: pitch does not shorten it.
    mDelay -= dt;
    if (mDelay <= kEndSlack) {
      // The clip may have been cleared during the wait. StartMain begins at 0 and does not carry
      // over the part of dt beyond the delay. The source is already tracked at this point, so the
      // system's list does not change while it is being walked.
      if (clip)
        StartMain();
      else
        mDelay = 0.0;
    }
  } else if (mPlaying) {
    const double length = clip ? clip->length() : 0.0;
    mTime += step;
    if (mTime >= length - kEndSlack) {
      if (loop && length > 0.0) {
        // Keeps the overshoot so loops stay in time: a 2 s clip moved to 2.2 s goes on at 0.2 s.
        mTime = std::fmod(mTime, length);
        // A position within the slack but below the length passes fmod unchanged, such as 1.999995
        // of 2 s, and counts as the start.
        if (mTime >= length - kEndSlack) mTime = 0.0;
      } else if (loop) {
        mTime = 0.0;  // an empty clip loops in place
      } else {
        mPlaying = false;
        mTime = 0.0;
      }
    }
  }
  for (OneShot& shot : mOneShots) shot.time += step;
  // The shots have moved already, including any started before this frame. A shot of zero length
  // goes at its first advance.
  std::erase_if(mOneShots, [](const OneShot& s) { return s.time >= s.clip->length() - kEndSlack; });
}

}  // namespace pc

/*
 * Drives playback for the sources that have something to play. A source enters the list when it
 * starts or schedules a sound, is advanced at the start of each frame, and leaves once it is idle.
 * Rendering turns the same list into a mix for the output. Starts are logged separately in a
 * bounded history, which does not affect what is heard.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"

namespace pc {

namespace {
AudioSystem* gCurrent = nullptr;
}  // namespace

AudioSystem::AudioSystem() {
  gCurrent = this;
  AudioListener::SetVolume(1.0f);
  AudioListener::SetSilenced(false);
}

AudioSystem::~AudioSystem() {
  // A newer system may have been installed before this one goes, and its registration must
  // survive.
  if (gCurrent == this) gCurrent = nullptr;
  AudioListener::SetVolume(1.0f);
  AudioListener::SetSilenced(false);
}

AudioSystem* AudioSystem::Current() {
  return gCurrent;
}

void AudioSystem::SetOutput(std::unique_ptr<AudioOutput> output) {
  mOutput = std::move(output);
}

int AudioSystem::CountPlays(std::string_view clipName) const {
  int n = 0;
  for (const AudioPlayRecord& r : mHistory) n += r.clip == clipName;
  return n;
}

const AudioPlayRecord* AudioSystem::LastPlayOf(std::string_view clipName) const {
  // Searches from the newest record, so the first match is the latest start.
  for (auto it = mHistory.rbegin(); it != mHistory.rend(); ++it)
    if (it->clip == clipName) return &*it;
  return nullptr;
}

std::vector<AudioSource*> AudioSystem::ActiveSources() const {
  std::vector<AudioSource*> out;
  for (const Ref<AudioSource>& s : mSources)
    if (s && !s->idle()) out.push_back(s.get());
  return out;
}

void AudioSystem::Track(AudioSource& source) {
  // The flag keeps a source in the list once. A second entry would advance its voices twice per
  // frame and double them in the mix.
  if (source.mTracked) return;
  source.mTracked = true;
  mSources.emplace_back(source);
}

void AudioSystem::Record(const AudioSource& source, const AudioClip& clip, float volumeScale, bool oneShot) {
  AudioPlayRecord r;
  // Names and values are copied, so a record stays readable after its source or clip is gone.
  r.source = source.owner().name();
  r.clip = clip.name();
  r.volume = source.volume();
  r.volumeScale = volumeScale;
  r.pitch = source.pitch();
  r.oneShot = oneShot;
  r.muted = source.mute;
  r.masterVolume = AudioListener::volume();
  r.time = Time::time();
  r.unscaledTime = Time::unscaledTime();
  r.frame = Time::frameCount();
  mHistory.push_back(std::move(r));
  while (mHistory.size() > kMaxHistory) mHistory.pop_front();
}

// Start of the frame: real time has advanced, so every voice moves on by it.
void AudioSystem::OnStartOfFrame() {
  const double dt = Time::unscaledDeltaTime();
  for (size_t i = 0; i < mSources.size();) {
    AudioSource* source = mSources[i].get();
    if (source) source->Advance(dt);
    // Checked after Advance, so a source whose last voice has just ended leaves in the same frame.
    // A paused source with voices is not idle and stays.
    if (!source || source->idle()) {
      // Cleared before removal, or the next Play would find the flag set and never get back into
      // the list.
      if (source) source->mTracked = false;
      // Fills the gap with the last entry and leaves i alone, so that entry is looked at next.
      // With A, B, C and A idle, the list becomes C, B and C is advanced at index 0.
      mSources[i] = std::move(mSources.back());
      mSources.pop_back();
    } else {
      ++i;
    }
  }
}

AudioMix AudioSystem::CurrentMix() const {
  AudioMix mix;
  mix.masterVolume = AudioListener::audibleVolume();
  if (const AudioListener* listener = AudioListener::active()) {
    mix.listenerPosition = listener->node().position();
    mix.listenerRotation = listener->node().rotation();
  }
  for (const Ref<AudioSource>& ref : mSources) {
    const AudioSource* s = ref.get();
    if (!s || s->mPaused) continue;
    // Pitch, blend and position are set once and shared by the voices of this source; the rest is
    // overwritten per voice.
    AudioVoice v;
    v.pitch = s->pitch();
    v.spatialBlend = s->spatialBlend;
    v.position = s->node().position();
    if (s->mPlaying) {
      v.id = s->mMainVoiceId;
      v.clip = s->clip;
      v.time = s->mTime;
      // A muted voice stays in the mix at volume 0, so its id does not vanish and the output does
      // not take it as stopped.
      v.volume = s->mute ? 0.0f : s->volume();
      v.loop = s->loop;
      mix.voices.push_back(v);
    }
    for (const AudioSource::OneShot& shot : s->mOneShots) {
      v.id = shot.voiceId;
      v.clip = shot.clip;
      v.time = shot.time;
      v.volume = s->mute ? 0.0f : s->volume() * shot.volumeScale;
      v.loop = false;
      mix.voices.push_back(v);
    }
  }
  return mix;
}

// Render: the voices started during this frame's updates are heard now.
void AudioSystem::OnRender() {
  if (mOutput) mOutput->Submit(CurrentMix());
}

}  // namespace pc

/*
 * Holds the process-wide volume state and the list of enabled listeners. The silence flag is kept
 * apart from the volume and the two meet only when the audible level is read, so lifting the
 * silence restores the old level.
 */
#include "platform/audio/AudioListener.h"

#include <vector>

#include "platform/core/Object.h"

namespace pc {

namespace {
float gMasterVolume = 1.0f;
bool gSilenced = false;
std::vector<Ref<AudioListener>> gListeners;  // enabled listeners, the last one hears
}  // namespace

float AudioListener::volume() {
  return gMasterVolume;
}

void AudioListener::SetVolume(float volume) {
  // NaN fails both comparisons and ends up as 0.
  gMasterVolume = volume >= 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
}

bool AudioListener::silenced() {
  return gSilenced;
}

void AudioListener::SetSilenced(bool silenced) {
  gSilenced = silenced;
}

float AudioListener::audibleVolume() {
  return gSilenced ? 0.0f : gMasterVolume;
}

AudioListener* AudioListener::active() {
  while (!gListeners.empty() && !gListeners.back()) gListeners.pop_back();
  return gListeners.empty() ? nullptr : gListeners.back().get();
}

void AudioListener::OnEnable() {
  gListeners.emplace_back(this);
}

void AudioListener::OnDisable() {
  // References that have gone dead are swept out here too.
  std::erase_if(gListeners, [this](const Ref<AudioListener>& l) { return !l || l.get() == this; });
}

}  // namespace pc

/*
 * Plays the game's mixes through an SDL audio device. Submit leaves a copy of the mix in
 * `pending`; on SDL's thread, Callback moves it to `current`, lets the mixer apply it and renders
 * the samples. Open must build the mixer before it starts the device, because Callback uses the
 * mixer without a check.
 */
#include "platform/audio/sdl/SdlAudioOutput.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

#include "platform/audio/sdl/VoiceMixer.h"

namespace pc {

struct SdlAudioOutput::Impl {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec obtained{};
  std::unique_ptr<VoiceMixer> mixer;  // audio thread only, once the device runs

  std::mutex mutex;  // guards `pending` and `fresh`
  AudioMix pending;
  bool fresh = false;
  AudioMix current;  // audio thread only
  std::atomic<long long> frames{0};

  static void Callback(void* user, Uint8* stream, int bytes);
};

void SdlAudioOutput::Impl::Callback(void* user, Uint8* stream, int bytes) {
  Impl& d = *static_cast<Impl*>(user);
  bool fresh = false;
  {
    // If Submit holds the lock right now, this buffer is rendered from the voices as they stand.
    // `fresh` stays set, so a later callback picks the mix up.
    std::unique_lock<std::mutex> lock(d.mutex, std::try_to_lock);
    if (lock.owns_lock() && d.fresh) {
      std::swap(d.current, d.pending);
      d.fresh = false;
      fresh = true;
    }
  }
  // Only a new picture moves voices: an old one would pull them back in time.
  if (fresh) d.mixer->Apply(d.current);
  // A frame is two floats, 8 bytes, so a buffer of 8192 bytes holds 1024 frames.
  const int frameCount = bytes / static_cast<int>(sizeof(float) * 2);
  d.mixer->Render(reinterpret_cast<float*>(stream), frameCount);
  d.frames.fetch_add(frameCount, std::memory_order_relaxed);
}

SdlAudioOutput::SdlAudioOutput() : mImpl(std::make_unique<Impl>()) {}

SdlAudioOutputResult SdlAudioOutput::Open(const SdlAudioSettings& settings) {
  SdlAudioOutputResult result;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    result.error = std::string("Could not start the sound system: ") + SDL_GetError();
    return result;
  }
  std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
  Impl& d = *out->mImpl;
  SDL_AudioSpec want{};
  want.freq = settings.sampleRate > 0 ? settings.sampleRate : 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(settings.bufferFrames > 0 ? settings.bufferFrames : 1024);
  want.callback = &Impl::Callback;
  want.userdata = &d;
  // Only the rate may differ from the request. SDL converts format and channel count itself, so
  // Callback can rely on stereo floats.
  d.device = SDL_OpenAudioDevice(nullptr, 0, &want, &d.obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (d.device == 0) {
    result.error = std::string("Could not open the sound device: ") + SDL_GetError();
    // Balances the start above; with `device` at 0 the destructor skips its own quit.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result;
  }
  // SDL opens devices paused, so no callback runs before the next line. The mixer takes the
  // obtained rate, not the wanted one.
  d.mixer = std::make_unique<VoiceMixer>(d.obtained.freq);
  SDL_PauseAudioDevice(d.device, 0);
  result.output = std::move(out);
  return result;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (mImpl->device) {
    SDL_CloseAudioDevice(mImpl->device);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudioOutput::Submit(const AudioMix& mix) {
  std::lock_guard<std::mutex> lock(mImpl->mutex);
  // A second Submit before the next callback replaces the first; only the newest mix is heard.
  mImpl->pending = mix;
  mImpl->fresh = true;
}

int SdlAudioOutput::sampleRate() const {
  return mImpl->obtained.freq;
}

std::string SdlAudioOutput::Describe() const {
  const char* driver = SDL_GetCurrentAudioDriver();
  return std::string(driver ? driver : "?") + ", " + std::to_string(mImpl->obtained.freq) + " Hz, " +
         std::to_string(mImpl->obtained.channels) + " channels, " + std::to_string(mImpl->obtained.samples) +
         " frames";
}

long long SdlAudioOutput::framesRendered() const {
  // Relaxed order is enough, as no other data is read on the strength of this count.
  return mImpl->frames.load(std::memory_order_relaxed);
}

}  // namespace pc

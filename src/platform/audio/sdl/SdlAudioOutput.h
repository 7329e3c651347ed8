#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace pc {

struct SdlAudioSettings {
  int sampleRate = 48000;   // [Units: Hz] asked for; the device may choose another
  int bufferFrames = 1024;  // [Units: frames] per device callback (about 21 ms at 48 kHz)
};

class SdlAudioOutput;

struct SdlAudioOutputResult {
  std::unique_ptr<SdlAudioOutput> output;  // null on failure
  std::string error;
  explicit operator bool() const { return output != nullptr; }
};

// The desktop sound device. Submit (main thread, once per frame) hands a copy
// of the voices to the device; SDL's audio thread mixes from the latest copy
// in its callback. The two threads share only that copy, under a lock the
// audio thread merely tries, so it never waits on the game. Install with
// audioSystem.SetOutput(std::move(result.output)).
class SdlAudioOutput : public AudioOutput {
 public:
  // Opens the default device; the error says what SDL refused (no device, no
  // driver). The game then plays on silently with the headless mixer.
  static SdlAudioOutputResult Open(const SdlAudioSettings& settings = {});
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void Submit(const AudioMix& mix) override;

  // [Units: Hz] what the device runs at.
  int sampleRate() const;
  // "alsa, 48000 Hz, 2 channels, 1024 frames", for the start-up log line.
  std::string Describe() const;
  // Frames the device has asked for since it opened (read on any thread).
  long long framesRendered() const;

 private:
  SdlAudioOutput();
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc

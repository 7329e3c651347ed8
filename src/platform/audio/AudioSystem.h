#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/core/Object.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

class AudioSource;

// One sound that started playing, as tests and dumps read it.
struct AudioPlayRecord {
  std::string source;  // name of the source's object
  std::string clip;
  float volume = 1.0f;       // the source's volume when it started
  float volumeScale = 1.0f;  // a one-shot's scale; 1 for Play
  float pitch = 1.0f;
  bool oneShot = false;
  bool muted = false;
  float masterVolume = 1.0f;  // the master volume when it started
  double time = 0.0;          // [Units: s] scaled game clock
  double unscaledTime = 0.0;  // [Units: s] real-time clock
  long long frame = 0;
};

// The headless mixer: advances every playing source on the real-time clock at the
// start of each frame (so a paused game keeps its sounds going), keeps a history of
// what started, and hands the audible voices to an AudioOutput when one is set.
// Registered at start-up (AddEngineSystems); runtime.AddSystem<AudioSystem>() installs
// a fresh one in its place. Installing one, and destroying it, sets the master volume
// back to 1.
class AudioSystem : public EngineSystem {
 public:
  // Oldest records are dropped beyond this, so long runs stay bounded.
  static constexpr size_t kMaxHistory = 100000;

  AudioSystem();
  ~AudioSystem() override;

  // The system installed last, or nullptr.
  static AudioSystem* Current();

  void SetOutput(std::unique_ptr<AudioOutput> output);
  AudioOutput* output() const { return mOutput.get(); }

  // In start order.
  const std::deque<AudioPlayRecord>& history() const { return mHistory; }
  void ClearHistory() { mHistory.clear(); }
  int CountPlays(std::string_view clipName) const;
  // The latest start of that clip, or nullptr.
  const AudioPlayRecord* LastPlayOf(std::string_view clipName) const;
  // Sources that are playing or waiting for a delayed start.
  std::vector<AudioSource*> ActiveSources() const;
  // The voices that would be heard now.
  AudioMix CurrentMix() const;

  void OnStartOfFrame() override;
  void OnRender() override;

 private:
  friend class AudioSource;
  void Track(AudioSource& source);
  void Record(const AudioSource& source, const AudioClip& clip, float volumeScale, bool oneShot);
  uint64_t NextVoiceId() { return ++mLastVoiceId; }

  std::vector<Ref<AudioSource>> mSources;
  std::deque<AudioPlayRecord> mHistory;
  std::unique_ptr<AudioOutput> mOutput;
  uint64_t mLastVoiceId = 0;
};

}  // namespace pc

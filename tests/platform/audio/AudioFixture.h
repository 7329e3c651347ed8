#pragma once

#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/audio/Audio.h"

namespace pc::test {

// A headless runtime with the mixer installed and one source on an object named "Car".
class AudioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    audio = &rt.runtime.AddSystem<AudioSystem>();
    rt.Load("S", [this](Scene& s) {
      SceneObject& car = s.CreateObject("Car");
      source = &car.AddComponent<AudioSource>();
      source->playOnAwake = false;
    });
  }

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  AudioSource* source = nullptr;
};

// Frames (of HeadlessRuntime::kDt) until the source stops playing; -1 if it still plays after `limit`.
inline int FramesUntilSilent(HeadlessRuntime& rt, const AudioSource& source, int limit = 1000) {
  for (int frame = 1; frame <= limit; ++frame) {
    rt.Frames(1);
    if (!source.isPlaying()) return frame;
  }
  return -1;
}

}  // namespace pc::test

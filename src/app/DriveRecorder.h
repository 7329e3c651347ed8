#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pc {

class UIButton;

// Writes a drive down as a scenario: the start (scene, seed, frame time,
// settings), the saved progress it started from, and what the player did frame
// by frame (keys, the gamepad, the on-screen driving buttons and the interface
// buttons pressed), each control as the ranges of frames it was held. Replayed by
// `--scenario`, the game runs the same frames and ends in the same state.
// Main thread only; one recorder at a time.
class DriveRecorder {
 public:
  // `start` is the replay's start step; `store` its store step (null: none).
  DriveRecorder(nlohmann::json start, nlohmann::json store);
  ~DriveRecorder();
  DriveRecorder(const DriveRecorder&) = delete;
  DriveRecorder& operator=(const DriveRecorder&) = delete;

  // After each frame the game ran: reads what the player's devices held in it.
  void AfterFrame();
  long long frames() const { return mFrames; }

  // The scenario: start, store, one `inputs` step and a closing `dump`.
  nlohmann::json Script() const;
  // Writes Script() to `path` (through a temporary file); the reason on failure.
  std::string Write(const std::string& path) const;

  // The store step of the saved progress as it is now.
  static nlohmann::json StoreStep();

 private:
  // One control: the ranges of frames it held a value other than 0.
  struct Channel {
    struct Range {
      long long start = 0;
      long long length = 0;
      float value = 0.0f;
    };
    std::vector<Range> ranges;
    float value = 0.0f;
    long long since = 0;
    void Feed(float v, long long frame);
    // The ranges with the open one closed at `frame`.
    std::vector<Range> Closed(long long frame) const;
  };
  void Pressed(UIButton& button);

  nlohmann::json mStart;
  nlohmann::json mStore;
  long long mFrames = 0;
  std::vector<Channel> mKeys;
  std::vector<Channel> mPadButtons;
  std::vector<Channel> mAxes;
  Channel mGamepad;
  std::vector<std::string> mTouchNames;
  std::vector<Channel> mTouch;
  std::vector<std::pair<long long, std::string>> mClicks;
};

}  // namespace pc

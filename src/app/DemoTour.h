#pragma once

namespace pc {

// The self-driving demo's round trip when the game starts in the garage: once
// the main menu shows it presses Play, lets the car drive itself through the
// city for a few minutes and goes back to the garage through the driving
// screen's control, then starts again. Call Step once per frame, after the frame.
class DemoTour {
 public:
  // [Units: s] of game time in the city before the tour returns to the garage.
  static constexpr double kDriveSeconds = 180.0;

  void Step();
  // Round trips begun (Play pressed) and ended (back in the garage).
  int drives() const { return mDrives; }
  int returns() const { return mReturns; }

 private:
  bool mInCity = false;
  bool mPlayPressed = false;
  double mDriveStart = 0.0;
  int mDrives = 0;
  int mReturns = 0;
};

}  // namespace pc

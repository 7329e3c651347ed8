#pragma once

#include <string>

#include "platform/math/Vector3.h"

namespace pc {

// What an on-screen driving button does while it is held.
enum class DriveAction { Throttle, Brake, Left, Right, Handbrake };

// A rectangle in normalised screen coordinates of a 16:9 screen: (0, 0) is the
// top-left corner, (1, 1) the bottom-right one. [Limit: 0..1]
struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool Contains(const Vector2& p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

// One touch button of the driving screen, as data: the HUD draws it from
// `rect` and sets `pressed` from the touches it sees.
struct OnScreenButton {
  std::string name;
  ScreenRect rect;
  DriveAction action = DriveAction::Throttle;
  bool pressed = false;
};

}  // namespace pc

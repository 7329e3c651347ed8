#pragma once

namespace pc {

// One light's countdown in the light bar's flash cycle: while enabled the
// siren counts `timer` down by the frame time and toggles the light when it
// runs out. Both start at false and 0.
class SirenTiming {
 public:
  bool enabled() const { return _enabled; }
  void SetEnabled(bool enabled) { _enabled = enabled; }
  // [Units: s] time left until the light toggles; may go below 0.
  float timer() const { return _timer; }
  void SetTimer(float timer) { _timer = timer; }

 private:
  bool _enabled = false;
  float _timer = 0.0f;
};

}  // namespace pc

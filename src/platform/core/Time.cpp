/*
 * Accessors over one shared clock state, which Runtime, as a friend, can write directly. The
 * public setters change only the fixed step and the time scale.
 */
#include "platform/core/Time.h"

#include <algorithm>

namespace pc {

Time::State& Time::Get() {
  static State state;
  return state;
}

float Time::deltaTime() {
  return Get().inFixed ? Get().fixedDeltaTime : Get().deltaTime;
}
float Time::unscaledDeltaTime() {
  return Get().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
  return Get().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
  // The floor keeps the step above zero: a request for 0 stores 0.0001.
  Get().fixedDeltaTime = std::max(seconds, 0.0001f);
}
float Time::timeScale() {
  return Get().timeScale;
}
void Time::SetTimeScale(float scale) {
  // A negative scale is stored as 0, so it pauses and never runs time backwards.
  Get().timeScale = std::max(scale, 0.0f);
}
double Time::time() {
  return Get().inFixed ? Get().fixedTime : Get().time;
}
double Time::unscaledTime() {
  return Get().unscaledTime;
}
double Time::fixedTime() {
  return Get().fixedTime;
}
long long Time::frameCount() {
  return Get().frameCount;
}
float Time::maximumDeltaTime() {
  return Get().maximumDeltaTime;
}
bool Time::inFixedTimeStep() {
  return Get().inFixed;
}

}  // namespace pc

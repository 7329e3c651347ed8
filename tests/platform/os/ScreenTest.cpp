/*
 * Follows the static Screen values through their defaults, ordinary and out-of-range settings, and
 * the reset caused by constructing another OsSystem.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/os/OsSystem.h"
#include "platform/os/Screen.h"

namespace pc {
namespace {

TEST(ScreenTest, SleepTimeoutAndMetricsKeepWhatWasSetUntilANewOsSystem) {
  test::HeadlessRuntime rt;
  rt.runtime.AddSystem<OsSystem>();
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(Screen::height(), 1080);
  EXPECT_EQ(Screen::dpi(), 96.0f);

  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  Screen::SetMetrics(1080, 2340, 420.0f);  // a phone held upright
  EXPECT_EQ(Screen::height(), 2340);
  EXPECT_EQ(Screen::dpi(), 420.0f);
  // Negative width and density are both stored as 0, so readers never see a value below zero here.
  Screen::SetMetrics(-1, 0, -5.0f);
  EXPECT_EQ(Screen::width(), 0);
  EXPECT_EQ(Screen::dpi(), 0.0f) << "unknown density reads 0";

  // Construction alone brings back 1920 and the system sleep setting.
  OsSystem fresh;
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
  EXPECT_EQ(Screen::width(), 1920);
}

}  // namespace
}  // namespace pc

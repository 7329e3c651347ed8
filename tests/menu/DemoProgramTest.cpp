#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TempFolder.h"

namespace pc {
namespace {

// Runs the game as a real process and returns what it logged.
std::string RunGame(const std::string& arguments) {
  const std::string command = std::string("'") + PC_GAME_PROGRAM + "' " + arguments + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
  return text.find(part, from);
}

// Started headless the game opens in the garage, the demo presses Play, the
// city takes over through the released background load, and after its drive
// the demo returns to the garage and presses Play again.
TEST(DemoProgramTest, TheHeadlessGameGoesFromTheMenuIntoTheCityAndBackToTheGarage) {
  test::TempFolder data("pc-demo");
  const std::string log =
      RunGame("--headless --dt 0.02 --seconds 200 --data-dir '" + data.Path().string() + "'");
  const size_t started = Find(log, "Started scene Garage (headless)");
  ASSERT_NE(started, std::string::npos) << log;
  const size_t play = Find(log, "Demo: Play pressed in the main menu", started);
  ASSERT_NE(play, std::string::npos) << log;
  const size_t leave = Find(log, "Demo: back to the garage after 180 s in the city", play);
  ASSERT_NE(leave, std::string::npos) << log;
  const size_t back = Find(log, "Demo: back in the garage", leave);
  ASSERT_NE(back, std::string::npos) << log;
  EXPECT_NE(Find(log, "Demo: Play pressed in the main menu", back), std::string::npos) << log;
  EXPECT_EQ(Find(log, "[error]"), std::string::npos) << log;
}

// Tests and benchmarks still start in the city.
TEST(DemoProgramTest, SceneGamePlayStartsInTheCity) {
  test::TempFolder data("pc-demo");
  const std::string log =
      RunGame("--headless --scene GamePlay --dt 0.02 --frames 3 --data-dir '" + data.Path().string() + "'");
  EXPECT_NE(Find(log, "Started scene GamePlay (headless)"), std::string::npos) << log;
}

}  // namespace
}  // namespace pc

/*
 * Checks the drive report at two levels. The fixture tests step a scene inside the test process,
 * hand each frame to the report through AfterFrame and read back its text stream, its totals and
 * its place names. The program tests start the game executable through RunGame and judge what it
 * leaves behind: exit status, standard output, standard error and the PNG file. In the fixture
 * tests the report is driven by hand, so a change to the game shows up in the stream only after
 * Run has passed more frames.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "app/DriveReport.h"
#include "platform/net/ImageDecoder.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GamePlayFixture.h"
#include "support/TempFolder.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The line breaks are dropped and a final one adds no empty entry: "a\nb\n" gives {"a", "b"}, and
// empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The part has to lie within a single line; text that spans a line break is not found.
bool Has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class DriveReportTest : public test::GamePlayFixture {
 protected:
  // The end is fixed in game time before the first frame, so the last frame may overshoot it by a
  // fraction of a step. AfterFrame follows each frame, which keeps the report from missing a
  // short-lived state. Game time has to advance: with a clock that stands still the loop would not
  // end.
  void Run(DriveReport& report, float seconds) {
    const double until = Time::time() + seconds;
    while (Time::time() < until) {
      rt.Frames(1);
      report.AfterFrame();
    }
  }
};

// Each kind of event, brought about through the game's own operations and state,
// gets its line, its mark and its place in the summary.
TEST_F(DriveReportTest, EveryKindOfEventGetsALineAndCountsInTheSummary) {
  Start();
  TrafficLaneManager& tm = *TrafficLaneManager::Instance;
  // Set before the collision, because the lines about leaving and rejoining the lane depend on
  // what a struck vehicle does.
  tm.TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
  std::ostringstream out;
  DriveReport report(out, "");
  Run(report, 0.5f);

  // The expected line "+50 $ (cash 150 $)" means that the cash stood at 100 before this pickup of
  // 50.
  gm->UpdateCash(GameManager::kPickupCash);
  Run(report, 0.2f);

  // Into the nearest vehicle on its lane, from behind at 20 m/s.
  SceneObject* car = gm->CurrentPlayerVehicle.get();
  // Null until the first candidate is found; the test for null comes first in the condition below,
  // so the distance to the target is not computed without one.
  VehicleTrafficData* target = nullptr;
  // A linear search for the smallest distance to the player's car. Records without an object, and
  // vehicles at a height of -100 or lower, are passed over.
  for (VehicleTrafficData& v : tm.CarObjects)
    if (v.VehicleObj && v.VehicleObj->node().position().y > -100.0f &&
        (!target || Vector3::Distance(v.VehicleObj->node().position(), car->node().position()) <
                        Vector3::Distance(target->VehicleObj->node().position(), car->node().position())))
      target = &v;
  ASSERT_NE(target, nullptr);
  // Position and heading are kept as values, so the placing, the rotation and the speed of the car
  // all use the same moment.
  const Vector3 at = target->VehicleObj->node().position();
  const Vector3 ahead = target->VehicleObj->node().forward();
  // Eight metres behind the target at 20 m/s closes in about 0.4 s if the target stands still,
  // well inside the 1.0 s run below. The lift of 0.3 is added to the target's own height.
  car->node().SetPosition(at - ahead * 8.0f + Vector3::up() * 0.3f);
  car->node().SetRotation(target->VehicleObj->node().rotation());
  car->GetComponent<Rigidbody>()->SetVelocity(ahead * 20.0f);
  Run(report, 1.0f);
  // Back on its lane: the report sees the record go back on its rails.
  target->IsOnRoad = true;
  Run(report, 0.2f);

  // The run that follows lasts longer than the single count left here, and the "out of fuel" line
  // is expected from it. The refuelling comes after, so that both events are seen in order.
  gm->count = 1;
  Run(report, 1.5f);
  gm->RewardForFuel();
  Run(report, 0.2f);

  gm->DroppedIntoWater();
  // Both the fall and the "water respawn: back" line have to appear within these five seconds.
  Run(report, 5.0f);
  // The stream is read after Finish because the summary lines checked below are part of the same
  // text.
  ASSERT_TRUE(report.Finish());

  const std::vector<std::string> lines = Lines(out.str());
  for (const char* part :
       {"pickup +50 $ (cash 150 $)", "hit ", "knocked off its lane", "rejoined its lane", "out of fuel",
        "refuelled: 240 s of fuel", "fell into the water", "water respawn: back"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(lines, part)) << out.str();
  }
  EXPECT_TRUE(Has(lines, "(traffic ")) << "the hit names the traffic vehicle: " << out.str();
  const DriveReport::Totals& t = report.totals();
  EXPECT_EQ(t.pickups, 1);
  EXPECT_EQ(t.pickupCash, 50);
  // A lower bound, since the car may touch the target more than once or run into other traffic;
  // the events set off once by hand are compared exactly.
  EXPECT_GE(t.trafficHits, 1);
  EXPECT_GT(t.hardestHit, 10.0f);
  EXPECT_EQ(t.leftLane, 1);
  EXPECT_EQ(t.rejoins, 1);
  EXPECT_EQ(t.refuels, 1);
  EXPECT_EQ(t.waterFalls, 1);
  // The parts include the padding between label and number, so a changed column width fails here
  // as well.
  for (const char* part :
       {"  hits            ", "  rejoins         1", "  pickups         1 (+50 $)", "  refuels         1",
        "  water respawns  1", "  distance", "  top speed", "  on the road"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(lines, part)) << out.str();
  }
}

TEST_F(DriveReportTest, PlacesAreNamedByTheRoadAndTheMapsDistricts) {
  Start();
  std::ostringstream out;
  DriveReport report(out, "");
  report.AfterFrame();
  const struct {
    Vector3 position;
    const char* part;
  } cases[] = {
      {{40.0f, 1.0f, -5.25f}, "on "},                 // the start, on a downtown road
      {{40.0f, 1.0f, -5.25f}, "downtown by block "},  // among the map's blocks
      {{-420.0f, 0.0f, 420.0f}, "north-west outskirts"},
      {{-420.0f, 0.0f, 420.0f}, "off the road by "},
      {{430.0f, 0.0f, 0.0f}, "the harbour"},
  };
  // Rows may share a position: each looks for one part of the same answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string where = report.Where(c.position);
    EXPECT_NE(where.find(c.part), std::string::npos) << where;
    // Expected for the rows off the road too, so a road is named even at (-420, 0, 420).
    EXPECT_NE(where.find("(road "), std::string::npos) << where;
  }
}

using test::GameRun;
using test::RunGame;

// The headless demo as a player starts it: the drive on standard output, the log
// on standard error, and the picture of the city with the route.
TEST(DriveReportProgramTest, TheHeadlessDemoReportsItsDriveAndDrawsIt) {
  test::TempFolder folder("pc-report");
  const fs::path picture = folder.Path() / "drive.png";
  // 130 s at 0.02 s a frame are 6500 frames. The seed is fixed so that the traffic does not depend
  // on chance from run to run.
  GameRun run = RunGame({"--headless", "--scene", "GamePlay", "--seconds", "130", "--dt", "0.02", "--seed",
                         "3", "--data-dir", (folder.Path() / "data").string(), "--report", picture.string()},
                        folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  int drive = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("[info]"), std::string::npos) << "the log stays on standard error: " << line;
    if (line.rfind("Drive ", 0) != 0) continue;
    ++drive;
    char expected[32];
    // The counter is raised before use, so the first line must start with "Drive     5 s" and the
    // second with "Drive    10 s". A missing, doubled or late line shifts all that follow; 130 s
    // at one line per 5 s make the 26 checked after the loop.
    std::snprintf(expected, sizeof expected, "Drive %5d s", drive * 5);
    EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
    for (const char* part : {" km/h", " fuel ", " s  cash ", " $  ", " (road "})
      EXPECT_NE(line.find(part), std::string::npos) << line;
  }
  EXPECT_EQ(drive, 26) << run.out;
  // Running dry at 120.0 s leaves ten seconds of the run for the refuelling to be reported.
  EXPECT_TRUE(Has(lines, "Event 120.0 s  out of fuel")) << run.out;
  EXPECT_TRUE(Has(lines, "refuelled: 120 s of fuel")) << run.out;
  EXPECT_TRUE(Has(lines, "Summary of 130 s of driving:")) << run.out;
  EXPECT_TRUE(Has(lines, "  refuels         1")) << run.out;
  EXPECT_TRUE(Has(lines, "Picture of the drive: " + picture.string())) << run.out;
  EXPECT_NE(run.err.find("[info] Started scene GamePlay (headless)"), std::string::npos) << run.err;

  // The span passed to the decoder only views this string, so the string has to outlive the call.
  const std::string bytes = test::ReadBytes(picture);
  ImageDecodeResult decoded = ImageDecoder::Decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_GT(decoded.image.width, 1000);
  EXPECT_GT(decoded.image.height, 1000);
  // The route (yellow), the sea (blue) and the buildings (brick) all show.
  int route = 0, sea = 0, buildings = 0;
  // Four bytes make a pixel. Writing the bound as i + 3 < size avoids the wrap that size - 3 would
  // give for an empty image.
  for (size_t i = 0; i + 3 < decoded.image.pixels.size(); i += 4) {
    const uint8_t r = decoded.image.pixels[i], g = decoded.image.pixels[i + 1],
                  b = decoded.image.pixels[i + 2];
    // Each comparison adds 0 or 1. The match is exact, so blended edge pixels do not count, and
    // the limits below are minimums.
    route += r == 255 && g == 206 && b == 46;
    sea += r == 44 && g == 92 && b == 158;
    buildings += r == 188 && g == 116 && b == 88;
  }
  EXPECT_GT(route, 2000);
  EXPECT_GT(sea, 100000);
  EXPECT_GT(buildings, 10000);
}

TEST(DriveReportProgramTest, APictureThatCannotBeWrittenFailsTheRunWithOneLine) {
  test::TempFolder folder("pc-report");
  const fs::path picture = folder.Path() / "no-such-folder" / "drive.png";
  GameRun run = RunGame({"--headless", "--frames", "10", "--dt", "0.02", "--data-dir",
                         (folder.Path() / "data").string(), "--report", picture.string()},
                        folder.Path());
  // Status 1 is the program's own answer; RunGame would give 127 for a failed exec and 128 or more
  // for a death by signal.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("[error] Could not write the drive report picture " + picture.string()),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(Has(Lines(run.out), "Summary of ")) << "the summary still comes: " << run.out;
}

}  // namespace
}  // namespace pc

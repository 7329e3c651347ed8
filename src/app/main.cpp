/*
 * Reads the command line into AppOptions and hands control to one of two runs: RunScenario when a
 * script is named, otherwise RunApp. Whichever runs supplies the exit status, and the log is
 * flushed after it so that held-back lines still appear. A bad combination of options ends the
 * program before either run starts.
 */
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "app/App.h"
#include "app/Scenario.h"
#include "platform/core/Log.h"

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write fails with EFBIG instead of killing
  // the game: the write is logged and the game goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  // Options left out on the command line keep the defaults of this object, since each one is bound
  // directly to its field.
  pc::AppOptions options;
  CLI::App cli{"Patrol City: drive a police car through a city full of traffic."};
  cli.add_flag("--headless", options.headless,
               "Run without a window or sound device (the self-driving demo)");
  cli.add_option("--seconds", options.seconds, "Stop after this many seconds")->check(CLI::NonNegativeNumber);
  cli.add_option("--frames", options.frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--seed", options.seed, "Seed of the game's random generator");
  cli.add_option("--data-dir", options.dataDir,
                 "Folder for saved progress and caches (default: under XDG_DATA_HOME)");
  cli.add_option("--dt", options.fixedFrameTime, "Fixed frame time in seconds; frames then run back to back")
      ->check(CLI::Range(0.0f, 1.0f));
  cli.add_option("--scene", options.scene, "Scene to start in");
  cli.add_option("--width", options.width, "Window width in pixels")->check(CLI::Range(160, 7680));
  cli.add_option("--height", options.height, "Window height in pixels")->check(CLI::Range(90, 4320));
  cli.add_option("--screenshot", options.screenshot,
                 "Save a PNG of the frame given by --screenshot-frame, then quit");
  cli.add_option("--screenshot-frame", options.screenshotFrame, "Frame to save with --screenshot")
      ->check(CLI::PositiveNumber);
  cli.add_flag("--demo", options.demo, "The police car drives itself (always on when headless)");
  cli.add_option("--report", options.report,
                 "Also draw the drive as a PNG: the city from above, the route and its events");
  cli.add_option("--graphics-tier", options.graphicsTier, "Graphics tier: low, medium or high");
  cli.add_option("--record", options.record,
                 "Write the drive to FILE as a scenario that replays it (with --dt for an exact replay)");
  std::string scenario;
  cli.add_option("--scenario", scenario,
                 "Run a scripted scenario (JSON steps) headless; dumps go to standard output")
      ->check(CLI::ExistingFile);
  // The macro returns from main itself, both after --help and after a value that fails its check,
  // so the code below sees only options that parsed.
  CLI11_PARSE(cli, argc, argv);
  int status = 0;
  // These options are each valid alone, so the parser's checks on single values let the pair
  // through and it has to be refused here.
  if (!scenario.empty() && !options.report.empty()) {
    std::cerr << "--report draws the drive of a game run; a scenario reports through its dumps instead\n";
    return 2;
  }
  if (!scenario.empty()) {
    // Set whether or not --headless was given, and before the options are passed on, because the
    // systems choose scripted input by this flag.
    options.headless = true;
    status = pc::RunScenario(scenario, options, std::cout, std::cerr);
  } else {
    status = pc::RunApp(options);
  }
  pc::Log::Flush();  // the count of any repeated lines held back
  return status;
}

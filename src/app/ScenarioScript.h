#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Limits of a scenario script. Everything a script gives is checked against them
// before the game starts, so a hostile script ends with a clear error instead of
// running for ever, overflowing the stack or wrapping a number.
inline constexpr size_t kScenarioMaxBytes = size_t{16} << 20;  // the whole file
inline constexpr int kScenarioMaxDepth = 64;                   // nested lists and objects
inline constexpr long long kScenarioMaxFrames = 1'000'000;     // one `advance`, `hold` or `drive`
inline constexpr double kScenarioMaxSeconds = 20'000.0;        // [Units: s] one `advance`, `hold` or `drive`
inline constexpr double kScenarioMinFrameTime = 1e-4;          // [Units: s] `dt`
inline constexpr double kScenarioMaxMagnitude = 1e30;          // any other number the game reads as a float

// A broken script or a name that does not exist: ends the run with status 2.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A script read and checked, not run: its steps are known kinds with fields of the
// right types and within range.
struct ScenarioScript {
  bool ok = false;
  // One line: "step N (kind): why", or why the text as a whole is no script.
  std::string error;
  std::vector<nlohmann::json> steps;
};

// Reads scenario text (an object with "steps" or a bare list of steps) and checks
// every step. Never throws.
ScenarioScript ParseScenario(std::string_view text);

// Checked reads of a step's fields, shared by the check and the run; each throws
// ScenarioError naming the field.
namespace scenario {

// The text on one line: line breaks and other control characters of names taken
// from the script are written as escapes (\n, \x01).
std::string OneLine(std::string_view text);
// The step's "do", or "?".
std::string Describe(const nlohmann::json& step);
// A finite number in [min, max]; `fallback` when the field is absent.
double Number(const nlohmann::json& step, const char* name, double fallback,
              double min = -kScenarioMaxMagnitude, double max = kScenarioMaxMagnitude);
// A whole number in [min, max], checked before it is converted.
long long WholeNumber(const nlohmann::json& step, const char* name, long long fallback, long long min,
                      long long max);
std::string Text(const nlohmann::json& step, const char* name);
bool Flag(const nlohmann::json& step, const char* name, bool fallback);

// "GameManager.Quit(\"Open\")", "TrafficLaneManager.DespawnAllTraffic()" or
// "TrafficLaneManager.SpawnRandomTrafficVehicle(12, 0)".
struct CallText {
  std::string target;
  std::string operation;
  // Everything between the brackets, without the quotes of a single quoted text.
  std::string argument;
  // The arguments split at commas outside quotes, each trimmed of spaces and of
  // its quotes; empty for "()".
  std::vector<std::string> arguments;
};
CallText ParseCall(const std::string& text);

// The arguments of a `call` step in either form: the call text's, or "arguments"
// (a list of texts and numbers) or "argument" (one text or number).
std::vector<std::string> CallArguments(const nlohmann::json& step);

// Throws ScenarioError when the step is not a known kind with valid fields.
void ValidateStep(const nlohmann::json& step);

}  // namespace scenario

}  // namespace pc

#pragma once

#include <iosfwd>
#include <string>

#include "app/AppOptions.h"

namespace pc {

// Runs a scripted scenario (a JSON file of steps) against the real game,
// headless, and prints each dump as one JSON object on its own line to `out`.
// Returns the exit status: 0 when every step ran and every expectation held, 1
// when an expectation failed, 2 when the script is broken or names an object or
// operation that does not exist (the error goes to `err`).
int RunScenario(const std::string& path, const AppOptions& defaults, std::ostream& out, std::ostream& err);

}  // namespace pc

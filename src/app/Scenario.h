#pragma once

#include <filesystem>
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

// Temporary data folders of scenario runs are named "<prefix><pid>-XXXXXX" under `parent`.
inline constexpr const char* kScenarioFolderPrefix = "patrol-city-scenario-";
// Makes a fresh one for this process; empty (and `error` set) when it cannot.
std::filesystem::path MakeScenarioDataFolder(const std::filesystem::path& parent, std::string* error);
// Removes the folders that runs which crashed or were killed left in `parent`: only
// folders of that name whose process is gone. Returns how many it removed.
int RemoveStaleScenarioDataFolders(const std::filesystem::path& parent);

}  // namespace pc

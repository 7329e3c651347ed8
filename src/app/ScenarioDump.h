#pragma once

#include <nlohmann/json.hpp>

namespace pc {

class Runtime;

// What a player or tester would look at, as one JSON object (the fields are
// documented in docs/SCENARIOS.md).
nlohmann::json BuildDump(Runtime& runtime);

}  // namespace pc

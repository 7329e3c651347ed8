// Feeds arbitrary bytes to the scenario script reader: it must answer with a
// script or one error line, never crash, hang or overflow the stack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/ScenarioScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::ScenarioScript script = pc::ParseScenario(text);
  if (script.ok == !script.error.empty()) __builtin_trap();
  if (script.error.find('\n') != std::string::npos) __builtin_trap();
  // Every field the runner reads was checked: reading them again must agree.
  for (const nlohmann::json& step : script.steps) pc::scenario::ValidateStep(step);
  return 0;
}

#include "app/ScenarioActions.h"

namespace pc {

ScenarioActions::Outcome ScenarioActions::Run(const std::string& what, const nlohmann::json& step) {
  (void)what;
  (void)step;
  return {};
}

void ScenarioActions::BeforeFrame() {}

}  // namespace pc

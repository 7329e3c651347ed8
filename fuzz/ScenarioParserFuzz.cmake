# The scenario script reader, fuzzed on its own (no game): its source is built into
# the target so that it carries the fuzzer's coverage instrumentation.
pc_fuzz(fuzz_scenario
  SOURCES ScenarioParserFuzz.cpp ${PROJECT_SOURCE_DIR}/src/app/ScenarioScript.cpp
  DEPS nlohmann_json::nlohmann_json)

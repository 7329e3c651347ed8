// The settings file read from text: any bytes. Reading never touches the settings
// of the run, every problem is one line, and the same text always reads the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "content/Settings.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string before = pc::Settings::Current().demoDriver;
  pc::SettingsReadResult result = pc::Settings::Parse(text);
  Check(pc::Settings::Current().demoDriver == before);
  for (const std::string& error : result.errors)
    Check(!error.empty() && error.find('\n') == std::string::npos);
  // Reading twice gives the same.
  pc::SettingsReadResult again = pc::Settings::Parse(text);
  Check(again.errors == result.errors && again.settings.demoDriver == result.settings.demoDriver);
  return 0;
}

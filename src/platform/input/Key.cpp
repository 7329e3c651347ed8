/*
 * Turns keys into names and back through one table indexed by the enum's value, so the table must
 * follow the order of Key exactly. A missing entry still compiles and leaves a null pointer at the
 * end, which KeyFromName would then read.
 */
#include "platform/input/Key.h"

#include <array>
#include <cctype>

namespace pc {

namespace {

// clang-format off
constexpr std::array<const char*, kKeyCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Escape", "Enter", "Tab", "Space", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "Minus", "Equals", "Comma", "Period", "Slash",
};
// clang-format on

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower accepts only unsigned char values or EOF; a negative char would be undefined
  // behaviour, hence the casts.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const char* KeyName(Key key) {
  int i = static_cast<int>(key);
  return i >= 0 && i < kKeyCount ? kNames[static_cast<size_t>(i)] : "?";
}

std::optional<Key> KeyFromName(std::string_view name) {
  // Starts at 1 so that "None" counts as unknown instead of parsing to an empty key.
  for (int i = 1; i < kKeyCount; ++i)
    if (SameName(name, kNames[static_cast<size_t>(i)])) return static_cast<Key>(i);
  return std::nullopt;
}

}  // namespace pc

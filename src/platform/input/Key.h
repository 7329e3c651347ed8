#pragma once

#include <optional>
#include <string_view>

namespace pc {

// Keys of a keyboard. The phone's back key is reported as Escape.
// clang-format off
enum class Key {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Escape, Enter, Tab, Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  Minus, Equals, Comma, Period, Slash,
  Count  // number of keys, not a key
};
// clang-format on

constexpr int kKeyCount = static_cast<int>(Key::Count);

// "Escape", "A", "Digit1", "F12", "UpArrow"...
const char* KeyName(Key key);
// The key of that name (as KeyName writes it, any letter case); nullopt for an unknown name.
std::optional<Key> KeyFromName(std::string_view name);

}  // namespace pc

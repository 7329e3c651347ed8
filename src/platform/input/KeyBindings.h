#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input/Key.h"

namespace pc {

// What a key does on the driving screen.
enum class InputAction { Throttle, Brake, Left, Right, Handbrake, Camera, Reset, Siren, Pause, Count };
constexpr int kInputActionCount = static_cast<int>(InputAction::Count);

// The keys of the game's actions, two per action, rebindable. One key does one
// thing: a key already bound to another action is refused. Main thread only.
class KeyBindings {
 public:
  static constexpr int kSlots = 2;
  using Keys = std::array<Key, kSlots>;

  // W / up arrow drive, S / down arrow brake and reverse, A D / left right arrows
  // steer, Space the handbrake, C the camera, R the reset, H the siren, P pauses.
  // Escape is the back key of the game and is never bound.
  KeyBindings();
  static KeyBindings& Current();

  static const char* ActionName(InputAction action);
  // By name as ActionName writes it (any letter case); nullopt for an unknown one.
  static std::optional<InputAction> ActionFromName(std::string_view name);
  static Keys Defaults(InputAction action);

  const Keys& keys(InputAction action) const { return mKeys[static_cast<int>(action)]; }
  // Any key of the action is held (through Input).
  bool Held(InputAction action) const;
  // The action a key does, if any.
  std::optional<InputAction> ActionOf(Key key) const;

  // Puts `key` in a slot of the action (Key::None empties it). Refused, with the
  // reason and nothing changed, when another action has the key or the slot is
  // out of range. Empty on success.
  std::string Bind(InputAction action, int slot, Key key);
  // "W UpArrow" (one or two key names, spaces or commas between): both slots at
  // once, checked as Bind checks. Empty on success.
  std::string BindText(InputAction action, std::string_view text);
  // The keys as BindText reads them: "W UpArrow", "Space".
  std::string Text(InputAction action) const;
  // Every action back to its defaults.
  void Reset();

 private:
  std::array<Keys, kInputActionCount> mKeys{};
};

}  // namespace pc

/*
 * Keeps two key slots per action and answers both ways: which keys an action has, and which action
 * a key does. Bind and BindText check a change in full before they write it, and use ActionOf to
 * refuse a key that another action holds. Key::None marks an empty slot.
 */
#include "platform/input/KeyBindings.h"

#include <cctype>
#include <vector>

#include "platform/input/Input.h"

namespace pc {

namespace {

// Indexed by InputAction, so the order here must match the enum.
constexpr const char* kActionNames[kInputActionCount] = {"Throttle", "Brake", "Left",  "Right", "Handbrake",
                                                         "Camera",   "Reset", "Siren", "Pause"};

// Escape is the back key (the quit dialog, closing panels); no action takes it.
constexpr const char* kEscapeRefusal = "Escape is the back key and cannot be bound";

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

KeyBindings::KeyBindings() {
  Reset();
}

KeyBindings& KeyBindings::Current() {
  // Built on the first call, with the defaults already in place, and shared by all callers.
  static KeyBindings bindings;
  return bindings;
}

const char* KeyBindings::ActionName(InputAction action) {
  const int i = static_cast<int>(action);
  return i >= 0 && i < kInputActionCount ? kActionNames[i] : "?";
}

std::optional<InputAction> KeyBindings::ActionFromName(std::string_view name) {
  for (int i = 0; i < kInputActionCount; ++i)
    if (SameName(name, kActionNames[i])) return static_cast<InputAction>(i);
  return std::nullopt;
}

KeyBindings::Keys KeyBindings::Defaults(InputAction action) {
  switch (action) {
    case InputAction::Throttle:
      return {Key::W, Key::UpArrow};
    case InputAction::Brake:
      return {Key::S, Key::DownArrow};
    case InputAction::Left:
      return {Key::A, Key::LeftArrow};
    case InputAction::Right:
      return {Key::D, Key::RightArrow};
    case InputAction::Handbrake:
      return {Key::Space, Key::None};
    case InputAction::Camera:
      return {Key::C, Key::None};
    case InputAction::Reset:
      return {Key::R, Key::None};
    case InputAction::Siren:
      return {Key::H, Key::None};
    case InputAction::Pause:
      return {Key::P, Key::None};
    case InputAction::Count:
      break;
  }
  return {Key::None, Key::None};
}

void KeyBindings::Reset() {
  // Nothing checks for clashes here, so Defaults must not give one key to two actions.
  for (int i = 0; i < kInputActionCount; ++i) mKeys[i] = Defaults(static_cast<InputAction>(i));
}

bool KeyBindings::Held(InputAction action) const {
  for (Key k : keys(action))
    if (k != Key::None && Input::GetKey(k)) return true;
  return false;
}

std::optional<InputAction> KeyBindings::ActionOf(Key key) const {
  // Empty slots hold Key::None, so a search for it would name an action that merely has a free
  // slot, and Bind could not clear a slot.
  if (key == Key::None) return std::nullopt;
  for (int i = 0; i < kInputActionCount; ++i)
    for (Key k : mKeys[i])
      if (k == key) return static_cast<InputAction>(i);
  return std::nullopt;
}

std::string KeyBindings::Bind(InputAction action, int slot, Key key) {
  const int a = static_cast<int>(action);
  if (a < 0 || a >= kInputActionCount) return "there is no such action";
  if (slot < 0 || slot >= kSlots) return "an action has " + std::to_string(kSlots) + " keys";
  if (key == Key::Escape) return kEscapeRefusal;
  // The action's own key passes, so it can change slots: with {W, UpArrow}, binding UpArrow to
  // slot 0 gives {UpArrow, UpArrow}, and the check after the write then empties slot 1.
  if (std::optional<InputAction> other = ActionOf(key); other && *other != action)
    return std::string(KeyName(key)) + " is already the key of " + ActionName(*other);
  mKeys[a][slot] = key;
  // The same key twice in one action is once.
  if (key != Key::None && mKeys[a][1 - slot] == key) mKeys[a][1 - slot] = Key::None;
  return {};
}

std::string KeyBindings::BindText(InputAction action, std::string_view text) {
  std::vector<Key> wanted;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of(" ,\t", at);
    const std::string_view word =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Neighbouring separators give empty words: in "W, UpArrow" the comma ends W, and the space
    // right after it ends a word of length 0.
    if (!word.empty()) {
      std::optional<Key> key = KeyFromName(word);
      if (!key) return "there is no key '" + std::string(word) + "'";
      wanted.push_back(*key);
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (wanted.empty() || wanted.size() > static_cast<size_t>(kSlots))
    return std::string(ActionName(action)) + " takes one or two keys";
  // Both keys are checked before mKeys changes, so a refusal of the second leaves the first slot
  // as it was too.
  for (Key k : wanted) {
    if (k == Key::Escape) return kEscapeRefusal;
    if (std::optional<InputAction> other = ActionOf(k); other && *other != action)
      return std::string(KeyName(k)) + " is already the key of " + ActionName(*other);
  }
  Keys keys{Key::None, Key::None};
  for (size_t i = 0; i < wanted.size(); ++i) keys[i] = wanted[i];
  if (keys[1] == keys[0]) keys[1] = Key::None;
  mKeys[static_cast<int>(action)] = keys;
  return {};
}

std::string KeyBindings::Text(InputAction action) const {
  std::string out;
  for (Key k : keys(action)) {
    // Slot 0 may be the empty one: {None, W} gives "W", which BindText would put back in slot 0.
    if (k == Key::None) continue;
    if (!out.empty()) out += ' ';
    out += KeyName(k);
  }
  return out;
}

}  // namespace pc

#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/ui/UIEvent.h"

namespace pc {

// A control the player presses. Its look comes from a UIImage / UIText on the same
// object; the button only decides whether a press counts and calls what is bound.
class UIButton : public Component {
 public:
  // A button that is not interactable shows but ignores presses.
  bool interactable = true;
  UIEvent onClick;

  // A press by the player (the renderer's click or touch, a scenario's "press").
  // Calls the bindings in order when the button is active in the hierarchy, enabled
  // and interactable; returns whether it did.
  bool Press();
  bool pressable() const;

  // Told of every press that counts, before the bindings run (a drive recorder).
  static inline std::function<void(UIButton&)> pressObserver;
};

}  // namespace pc

/*
 * Runs the observer and then the bindings, but only for a pressable button.
 */
#include "platform/ui/UIButton.h"

namespace pc {

bool UIButton::pressable() const {
  return interactable && isActiveAndEnabled();
}

bool UIButton::Press() {
  if (!pressable()) return false;
  if (pressObserver) pressObserver(*this);
  onClick.Invoke();
  return true;
}

}  // namespace pc

#include "platform/ui/UIButton.h"

namespace pc {

bool UIButton::pressable() const {
  return interactable && isActiveAndEnabled();
}

bool UIButton::Press() {
  if (!pressable()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace pc

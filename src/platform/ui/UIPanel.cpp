/*
 * Keeps no visibility flag: showing reads the object's state in the hierarchy, the setters its own
 * switch.
 */
#include "platform/ui/UIPanel.h"

#include "platform/core/SceneObject.h"

namespace pc {

bool UIPanel::showing() const {
  return owner().activeInHierarchy();
}

void UIPanel::Show() {
  owner().SetActive(true);
}

void UIPanel::Hide() {
  owner().SetActive(false);
}

void UIPanel::SetShowing(bool show) {
  owner().SetActive(show);
}

}  // namespace pc

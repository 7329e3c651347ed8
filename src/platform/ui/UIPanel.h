#pragma once

#include <optional>

#include "platform/core/Component.h"
#include "platform/render/Color.h"

namespace pc {

// Marks an object as a screen or window of the interface (the driving screen, the
// pause screen, the quit dialog). A panel is showing when its object is active in the
// hierarchy: hiding a parent hides every panel under it.
class UIPanel : public Component {
 public:
  // Filled behind the panel's children when set; nothing is drawn otherwise.
  std::optional<Color> background;

  bool showing() const;
  void Show();
  void Hide();
  void SetShowing(bool show);
};

}  // namespace pc

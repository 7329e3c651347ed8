#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/render/Color.h"

namespace pc {

// Where text sits inside its box.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

const char* TextAnchorName(TextAnchor anchor);

// A text label (cash read-out, speed, stunt values, messages).
class UIText : public Component {
 public:
  UIText() = default;
  explicit UIText(std::string initialText) : text(std::move(initialText)) {}

  // UTF-8.
  std::string text;
  Color color = Color::white();
  // [Units: reference px] line height on the 1080-pixel-high canvas.
  int fontSize = 40;
  TextAnchor alignment = TextAnchor::MiddleCenter;
};

}  // namespace pc

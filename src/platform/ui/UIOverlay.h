#pragma once

#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Vector3.h"
#include "platform/render/Color.h"

namespace pc {

// What an overlay draws with: the canvas's shapes and font, in window pixels
// (x right, y down from the top-left corner). Only valid inside UIOverlay::Paint.
class UIPainter {
 public:
  virtual ~UIPainter() = default;
  // [Units: px] `rounding` is the corner radius.
  virtual void FillRect(Vector2 min, Vector2 max, Color32 color, float rounding) = 0;
  virtual void StrokeRect(Vector2 min, Vector2 max, Color32 color, float rounding, float thickness) = 0;
  virtual void FillTriangle(Vector2 a, Vector2 b, Vector2 c, Color32 color) = 0;
  // `text` (lines broken at '\n') centred on `centre`, `size` px tall, with the
  // canvas's glyphs for `glyphSize` px (the nearest size it has at or above
  // it, scaled to `size`). [Units: px]
  virtual void TextCentred(Vector2 centre, std::string_view text, float size, float glyphSize,
                           Color32 color) = 0;
};

// A component that the canvas draws over the world and beneath the interface,
// and that takes the pointer where the interface does not: the car package's
// driving buttons fill it. The canvas finds every active, enabled overlay of
// the running scenes. Main thread only.
class UIOverlay : public Component {
 public:
  // Called once per drawn frame with the window's size. [Units: px]
  virtual void Paint(UIPainter& painter, int width, int height) = 0;
  // While the pointer that went down off the interface is held: where it is now
  // (normalised screen coordinates, (0, 0) top-left, (1, 1) bottom-right); an
  // empty list once it lets go or moves onto the interface.
  virtual void SetTouches(const std::vector<Vector2>& points) { (void)points; }
};

}  // namespace pc

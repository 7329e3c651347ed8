#pragma once

#include "platform/core/Component.h"
#include "platform/math/Vector3.h"

namespace pc {

// An axis-aligned box on the canvas in reference pixels, (x, y) its lower-left corner.
struct CanvasRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool operator==(const CanvasRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Where a widget sits on screen, as data a renderer can lay out without knowing the
// widget. The canvas is 16:9, 1920 × 1080 reference pixels, origin at the lower-left
// corner, y up; a renderer scales it to the window.
//
// The widget's box is measured against its parent's box (the nearest ancestor with a
// UIRect, else the whole canvas): the anchors pick a part of the parent (0..1 per
// axis; min == max pins a point, min 0 / max 1 stretches), `size` is added to that
// part, and the point `pivot` of the widget (0..1 in its own box) sits `offset`
// pixels away from the anchor point given by the same pivot.
class UIRect : public Component {
 public:
  static constexpr float kReferenceWidth = 1920.0f;
  static constexpr float kReferenceHeight = 1080.0f;

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  // [Units: reference px]
  Vector2 offset{0.0f, 0.0f};
  // [Units: reference px] the size when the anchors meet; added to the anchored part otherwise.
  Vector2 size{100.0f, 100.0f};

  // A box of `boxSize` pinned at `anchor` of the parent (anchor and pivot alike),
  // moved by `boxOffset`: (0.5, 0.5) is centred, (0, 1) the upper-left corner.
  void SetAnchored(Vector2 anchor, Vector2 boxSize, Vector2 boxOffset = {});
  // Fills the parent, less `inset` pixels on every side.
  void SetStretched(float inset = 0.0f);

  CanvasRect RectIn(const CanvasRect& parent) const;
  // The box on the canvas, through every ancestor's UIRect.
  CanvasRect CanvasArea() const;
  static CanvasRect FullCanvas() { return {0.0f, 0.0f, kReferenceWidth, kReferenceHeight}; }
};

}  // namespace pc

/*
 * Turns anchors, pivot, offset and size into a box on the canvas. CanvasArea climbs to the nearest
 * ancestor with a UIRect and recurses, and RectIn places each box inside the one above it.
 */
#include "platform/ui/UIRect.h"

#include "platform/core/SceneObject.h"

namespace pc {

void UIRect::SetAnchored(Vector2 anchor, Vector2 boxSize, Vector2 boxOffset) {
  anchorMin = anchor;
  anchorMax = anchor;
  pivot = anchor;
  size = boxSize;
  offset = boxOffset;
}

void UIRect::SetStretched(float inset) {
  anchorMin = {0.0f, 0.0f};
  anchorMax = {1.0f, 1.0f};
  pivot = {0.5f, 0.5f};
  // The size is added to the full parent, so an inset of 10 gives -20: 1920 becomes 1900, centred
  // by the pivot.
  size = {-2.0f * inset, -2.0f * inset};
  offset = {0.0f, 0.0f};
}

CanvasRect UIRect::RectIn(const CanvasRect& parent) const {
  auto axis = [](float origin, float extent, float aMin, float aMax, float piv, float off, float sz,
                 float& outStart, float& outExtent) {
    float lo = origin + aMin * extent;
    float hi = origin + aMax * extent;
    outExtent = (hi - lo) + sz;
    // With parent 0..1920, anchors and pivot 0.5 and size 100, the pivot lands at 960 and the box
    // starts at 910.
    float pivotAt = lo + (hi - lo) * piv + off;
    outStart = pivotAt - outExtent * piv;
  };
  CanvasRect r;
  axis(parent.x, parent.width, anchorMin.x, anchorMax.x, pivot.x, offset.x, size.x, r.x, r.width);
  axis(parent.y, parent.height, anchorMin.y, anchorMax.y, pivot.y, offset.y, size.y, r.y, r.height);
  return r;
}

CanvasRect UIRect::CanvasArea() const {
  const SceneObject* parent = owner().parentObject();
  while (parent && !parent->GetComponent<UIRect>()) parent = parent->parentObject();
  CanvasRect outer = parent ? parent->GetComponent<UIRect>()->CanvasArea() : FullCanvas();
  return RectIn(outer);
}

}  // namespace pc

#pragma once

#include <vector>

#include "platform/math/Vector3.h"
#include "platform/ui/UIRect.h"

namespace pc {

class Scene;
class SceneObject;
class UIButton;
class UIImage;
class UIPanel;
class UIText;

// One object of the interface that shows something or takes presses, with its
// box on the canvas (reference pixels, origin lower-left, y up).
struct UIElement {
  SceneObject* object = nullptr;
  CanvasRect rect;
  const UIPanel* panel = nullptr;  // only when it has a background
  const UIImage* image = nullptr;
  const UIText* text = nullptr;
  UIButton* button = nullptr;
};

// The interface of a scene as it is drawn this frame: every showing object
// with a widget, in drawing order (a parent before its children, siblings in
// order, so later ones cover earlier ones). Pointers are valid until the
// scene changes; build it again each frame.
class UILayout {
 public:
  // The topmost objects that carry a widget (panels, texts, images, buttons,
  // rects), in creation order of their roots; children of these are not listed.
  static std::vector<SceneObject*> FindRoots(const Scene& scene);

  void Clear() { mElements.clear(); }
  // Appends the showing part of each root's tree.
  void Add(const std::vector<SceneObject*>& roots);
  const std::vector<UIElement>& elements() const { return mElements; }

  // Where a press at `point` (canvas pixels) goes: the topmost element under it
  // (images, texts, panel backgrounds and buttons all catch presses, even when
  // fully transparent), then the nearest button on that object or above it.
  // Null when the press lands on nothing or on a widget outside any button.
  UIButton* ButtonAt(Vector2 point) const;
  // Whether any element lies under the point (a press there is the interface's).
  bool Covers(Vector2 point) const;

 private:
  void Walk(SceneObject& object, const CanvasRect& parentRect);
  const UIElement* TopmostAt(Vector2 point) const;

  std::vector<UIElement> mElements;
};

}  // namespace pc

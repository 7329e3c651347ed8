/*
 * Flattens the scene's widget trees into one list of boxes in drawing order, then answers hit
 * tests from that list. FindRoots picks the starting objects, Add finds the box each root measures
 * against, and Walk descends, handing every object's box on to its children. TopmostAt searches
 * the list backwards, so what is drawn last is hit first. Add only appends, so Clear must come
 * before a rebuild or the old elements stay.
 */
#include "platform/ui/imgui/UILayout.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"

namespace pc {

namespace {

bool HasWidget(const SceneObject& o) {
  return o.GetComponent<UIRect>() || o.GetComponent<UIPanel>() || o.GetComponent<UIText>() ||
         o.GetComponent<UIImage>() || o.GetComponent<UIButton>();
}

void CollectRoots(SceneObject& o, std::vector<SceneObject*>& out) {
  if (HasWidget(o)) {
    out.push_back(&o);
    // Stops here because Walk reaches the widgets below; listing them too would add them twice.
    return;
  }
  for (SceneNode* child : o.node().children()) CollectRoots(child->owner(), out);
}

bool Inside(const CanvasRect& r, Vector2 p) {
  // Edges count as inside: x 100 with width 50 takes 100 through 150.
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

}  // namespace

std::vector<SceneObject*> UILayout::FindRoots(const Scene& scene) {
  std::vector<SceneObject*> roots;
  for (SceneObject* root : scene.RootObjects())
    if (root && !root->destroying()) CollectRoots(*root, roots);
  return roots;
}

void UILayout::Add(const std::vector<SceneObject*>& roots) {
  for (SceneObject* root : roots) {
    // Walk tests only activeSelf, so an inactive ancestor above the root has to be caught here.
    if (!root || !root->activeInHierarchy() || root->destroying()) continue;
    // A root below non-interface objects still measures against the nearest rect above it.
    CanvasRect outer = UIRect::FullCanvas();
    for (SceneObject* p = root->parentObject(); p; p = p->parentObject())
      if (const UIRect* r = p->GetComponent<UIRect>()) {
        outer = r->CanvasArea();
        break;
      }
    Walk(*root, outer);
  }
}

void UILayout::Walk(SceneObject& object, const CanvasRect& parentRect) {
  if (!object.activeSelf() || object.destroying()) return;
  const UIRect* rect = object.GetComponent<UIRect>();
  UIElement e;
  e.object = &object;
  // Without an enabled rect the parent's box passes through unchanged, to the children too.
  e.rect = rect && rect->enabled() ? rect->RectIn(parentRect) : parentRect;
  if (const UIPanel* panel = object.GetComponent<UIPanel>(); panel && panel->enabled() && panel->background)
    e.panel = panel;
  if (const UIImage* image = object.GetComponent<UIImage>(); image && image->enabled()) e.image = image;
  if (const UIText* text = object.GetComponent<UIText>(); text && text->enabled()) e.text = text;
  if (UIButton* button = object.GetComponent<UIButton>()) e.button = button;
  if (e.panel || e.image || e.text || e.button) mElements.push_back(e);
  for (SceneNode* child : object.node().children()) Walk(child->owner(), e.rect);
}

const UIElement* UILayout::TopmostAt(Vector2 point) const {
  for (auto it = mElements.rbegin(); it != mElements.rend(); ++it)
    if (Inside(it->rect, point)) return &*it;
  return nullptr;
}

UIButton* UILayout::ButtonAt(Vector2 point) const {
  const UIElement* hit = TopmostAt(point);
  if (!hit) return nullptr;
  // A label on a button is hit before it and has no button itself, so the search climbs.
  return hit->button ? hit->button : hit->object->GetComponentInParent<UIButton>();
}

bool UILayout::Covers(Vector2 point) const {
  return TopmostAt(point) != nullptr;
}

}  // namespace pc

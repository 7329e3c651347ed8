/*
 * Walks a tree of scene objects depth first and writes one indented line for each object that has
 * a widget or has one somewhere beneath it. Both Describe calls start the walk through
 * DescribeTree, which recurses over the children and takes each line from DescribeObject. The
 * scene is only read, and hidden objects are written too.
 */
#include "platform/ui/UIDump.h"

#include <cstdio>
#include <sstream>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"

namespace pc {

namespace {

// Prints four decimals, then trims the tail: 0.5 goes from "0.5000" to "0.5", and 1 from "1.0000"
// through "1." to "1".
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string ColorText(const Color& c) {
  return "(" + Number(c.r) + ", " + Number(c.g) + ", " + Number(c.b) + ", " + Number(c.a) + ")";
}

// Keeps a text on its one line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '\n')
      out += "\\n";
    else if (ch == '"' || ch == '\\')
      out += std::string("\\") + ch;
    else
      out += ch;
  }
  return out + "\"";
}

// A UIRect counts as a widget although DescribeObject prints nothing for it, so an object with
// only a box shows its name and state alone.
bool HasWidget(const SceneObject& o) {
  return o.GetComponent<UIPanel>() || o.GetComponent<UIText>() || o.GetComponent<UIImage>() ||
         o.GetComponent<UIButton>() || o.GetComponent<UIRect>();
}

bool SubtreeHasWidget(const SceneObject& o) {
  // An object without widgets is kept when a descendant has one, so the indentation still shows
  // the real parents.
  if (HasWidget(o)) return true;
  for (const SceneNode* child : o.node().children())
    if (SubtreeHasWidget(child->owner())) return true;
  return false;
}

void DescribeTree(const SceneObject& o, int depth, std::ostringstream& out) {
  // Cuts off a whole branch without widgets; at the root this makes the result an empty string.
  if (!SubtreeHasWidget(o)) return;
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << UIDump::DescribeObject(o) << "\n";
  for (const SceneNode* child : o.node().children()) DescribeTree(child->owner(), depth + 1, out);
}

}  // namespace

std::string UIDump::DescribeObject(const SceneObject& o) {
  std::ostringstream out;
  out << o.name() << ": " << (o.activeInHierarchy() ? "showing" : "hidden");
  if (const UIPanel* panel = o.GetComponent<UIPanel>()) {
    out << " panel";
    if (panel->background) out << " background=" << ColorText(*panel->background);
  }
  if (const UIText* text = o.GetComponent<UIText>()) {
    out << " text " << Quoted(text->text);
    // White is the default for text, so only another colour is worth printing.
    if (!(text->color == Color::white())) out << " color=" << ColorText(text->color);
  }
  if (const UIImage* image = o.GetComponent<UIImage>()) {
    out << " image";
    if (image->texture)
      out << " texture=" << image->texture->width() << "x" << image->texture->height()
          << (image->texture->name().empty() ? "" : " " + image->texture->name());
    else if (!image->sprite.empty())
      out << " sprite=" << image->sprite;
    if (image->type == ImageType::Filled) out << " fill=" << Number(image->fillAmount());
    out << " tint=" << ColorText(image->color);
  }
  if (const UIButton* button = o.GetComponent<UIButton>()) {
    out << " button";
    if (!button->interactable) out << " (not interactable)";
    const auto& bindings = button->onClick.bindings();
    // Two bindings A and B give " -> A, B"; a button with none gets no arrow.
    for (size_t i = 0; i < bindings.size(); ++i) out << (i == 0 ? " -> " : ", ") << bindings[i].label;
  }
  return out.str();
}

std::string UIDump::Describe(const SceneObject& root) {
  std::ostringstream out;
  DescribeTree(root, 0, out);
  return out.str();
}

std::string UIDump::Describe(const Scene& scene) {
  std::ostringstream out;
  for (const SceneObject* root : scene.RootObjects()) DescribeTree(*root, 0, out);
  return out.str();
}

}  // namespace pc

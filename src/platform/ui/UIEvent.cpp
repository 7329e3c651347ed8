/*
 * Keeps labelled calls in the order they were added and runs them from a copy.
 */
#include "platform/ui/UIEvent.h"

#include <algorithm>

namespace pc {

void UIEvent::AddListener(std::string label, std::function<void()> call) {
  mBindings.push_back({std::move(label), std::move(call)});
}

void UIEvent::RemoveListener(std::string_view label) {
  std::erase_if(mBindings, [&](const UIBinding& b) { return b.label == label; });
}

void UIEvent::RemoveAllListeners() {
  mBindings.clear();
}

void UIEvent::Invoke() const {
  // The copy keeps this loop valid when a call edits the list or destroys the event.
  std::vector<UIBinding> calls = mBindings;
  for (const UIBinding& b : calls)
    if (b.call) b.call();
}

}  // namespace pc

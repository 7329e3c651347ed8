#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// One operation bound to a control, with the label that dumps and logs show for it
// ("GameManager.Pause_Resume", "GameManager.Quit(Open)").
struct UIBinding {
  std::string label;
  std::function<void()> call;
};

// The operations a control calls, in the order they were bound.
class UIEvent {
 public:
  void AddListener(std::string label, std::function<void()> call);
  // Removes every binding with this label.
  void RemoveListener(std::string_view label);
  void RemoveAllListeners();

  const std::vector<UIBinding>& bindings() const { return mBindings; }
  size_t size() const { return mBindings.size(); }

  // Calls every binding in order. A binding may change the list (or destroy the
  // control); the calls of this invocation are the ones bound when it began.
  void Invoke() const;

 private:
  std::vector<UIBinding> mBindings;
};

}  // namespace pc

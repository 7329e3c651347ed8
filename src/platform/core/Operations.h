#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Component;

// Public operations of scene controllers by name ("GameManager", "Quit"), so
// scripted scenarios and authored bindings can call them with a text argument.
// Main thread only.
class Operations {
 public:
  using Finder = std::function<Component*()>;
  using Call = std::function<void(Component&, const std::string& argument)>;

  struct Result {
    bool ok = false;
    std::string error;  // one line when !ok
  };

  // Registers `operation` of the component type named `typeName`; the first
  // active instance in the running scenes receives the call.
  template <class T>
  static void Register(const std::string& typeName, const std::string& operation,
                       std::function<void(T&, const std::string&)> call);

  static Result Invoke(std::string_view typeName, std::string_view operation, const std::string& argument);
  static bool Has(std::string_view typeName, std::string_view operation);
  // "Type.Operation" for every registered operation, sorted.
  static std::vector<std::string> List();
  // The live instance of a registered type, or null.
  static Component* Find(std::string_view typeName);

 private:
  static void Add(const std::string& typeName, Finder finder, const std::string& operation, Call call);
};

}  // namespace pc

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

template <class T>
void Operations::Register(const std::string& typeName, const std::string& operation,
                          std::function<void(T&, const std::string&)> call) {
  Finder finder = []() -> Component* {
    if (!Runtime::Exists()) return nullptr;
    SceneManager& scenes = Runtime::Get().scenes();
    if (Scene* active = scenes.activeScene())
      if (T* t = active->FindObjectOfType<T>()) return t;
    return scenes.persistentScene().FindObjectOfType<T>();
  };
  Add(typeName, std::move(finder), operation,
      [call = std::move(call)](Component& c, const std::string& arg) { call(static_cast<T&>(c), arg); });
}

}  // namespace pc

#pragma once

#include <memory>
#include <type_traits>

namespace pc {

namespace detail {
// Shared between an engine object and every handle to it. Cleared when the
// object is destroyed, so handles read empty instead of dangling.
struct Life {
  bool alive = true;
};
}  // namespace detail

// Base of everything a scene owns (objects and components).
class Object {
 public:
  Object() : mLife(std::make_shared<detail::Life>()) {}
  virtual ~Object() { mLife->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // False once the object has been destroyed (at the end of the frame that asked for it).
  bool alive() const { return mLife->alive; }
  const std::shared_ptr<detail::Life>& lifeToken() const { return mLife; }

 protected:
  void MarkDead() { mLife->alive = false; }

 private:
  std::shared_ptr<detail::Life> mLife;
};

// A weak handle to an engine object: reads empty once its target is destroyed.
// `if (!body)` is the test for "no longer exists".
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : mLife(target ? target->lifeToken() : nullptr), mPtr(target) {}
  Ref(T& target) : mLife(target.lifeToken()), mPtr(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return mLife && mLife->alive ? mPtr : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    mLife.reset();
    mPtr = nullptr;
  }

  // Two handles are equal when they read the same target (two dead handles are equal).
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return static_cast<const void*>(get()) == static_cast<const void*>(other.get());
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* other) const { return get() == other; }

 private:
  std::shared_ptr<detail::Life> mLife;
  T* mPtr = nullptr;
};

}  // namespace pc

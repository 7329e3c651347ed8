#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pc {

// A handle of an object that lives in the device's application runtime (the
// running activity). Zero is no object. The bridge that gave it out owns what it
// refers to; it stays valid as long as that bridge lives.
struct DeviceObject {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const DeviceObject&) const = default;
};

// A handle of a class of the device's application runtime, found by its dotted name
// ("com.example.Plugin"). Zero is no class.
struct DeviceClass {
  uint64_t id = 0;
  std::string name;
  explicit operator bool() const { return id != 0; }
};

// One argument of a device-side call: a device object, a string or a 32-bit int.
using DeviceArg = std::variant<DeviceObject, std::string, int32_t>;

enum class DeviceReturnType { Void, String, Int };

// What AttachCurrentThread did. Codes are the device runtime's: zero or more is
// attached, negative failed.
struct DeviceAttachResult {
  int code = -1;
  std::string error;  // one line when code < 0
  bool ok() const { return code >= 0; }
};

// What a device-side call answered.
struct DeviceCallResult {
  std::string error;                // empty when the call went through
  std::optional<std::string> text;  // String calls: the answer; nullopt when it answered with nothing
  int32_t number = 0;               // Int calls
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// The game's way into code that runs on the device beside it (a plugin class in
// the device's application runtime). The calls mirror what that runtime offers:
// attach the calling thread, obtain the running activity, find a class, call its
// static methods by name. A backend that cannot reach the device answers every
// call with a failure; nothing throws.
//
// Calls block the calling thread until the device answers. Main thread, like the
// game code that uses it.
class DeviceBridge {
 public:
  virtual ~DeviceBridge() = default;

  virtual DeviceAttachResult AttachCurrentThread() = 0;
  // The app's running activity; no object when there is none to reach.
  virtual DeviceObject CurrentActivity() = 0;
  // No class when it is not there.
  virtual DeviceClass FindClass(std::string_view className) = 0;
  virtual DeviceCallResult CallStatic(const DeviceClass& cls, std::string_view method,
                                      DeviceReturnType returns, const std::vector<DeviceArg>& args) = 0;

  DeviceCallResult CallStaticString(const DeviceClass& cls, std::string_view method,
                                    const std::vector<DeviceArg>& args) {
    return CallStatic(cls, method, DeviceReturnType::String, args);
  }
  DeviceCallResult CallStaticInt(const DeviceClass& cls, std::string_view method,
                                 const std::vector<DeviceArg>& args) {
    return CallStatic(cls, method, DeviceReturnType::Int, args);
  }
  DeviceCallResult CallStaticVoid(const DeviceClass& cls, std::string_view method,
                                  const std::vector<DeviceArg>& args) {
    return CallStatic(cls, method, DeviceReturnType::Void, args);
  }

  // The bridge of this run: the desktop one (which reaches nothing) unless the app
  // or a test installed another.
  static DeviceBridge& Current();
  // Installs `bridge` as the current one; null puts the desktop bridge back.
  static void SetCurrent(std::shared_ptr<DeviceBridge> bridge);

  static const char* ReturnTypeName(DeviceReturnType type);
};

}  // namespace pc

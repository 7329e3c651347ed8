/*
 * Answers every request with a fixed failure or an empty handle, so callers need no platform check
 * of their own. Each override passes through LogOnce, whose flag belongs to the bridge object.
 */
#include "platform/device/DesktopDeviceBridge.h"

#include "platform/core/Log.h"

namespace pc {

void DesktopDeviceBridge::LogOnce() {
  if (mLogged) return;
  mLogged = true;
  Log::Info(kLogLine);
}

DeviceAttachResult DesktopDeviceBridge::AttachCurrentThread() {
  LogOnce();
  return {kAttachFailed, "no device runtime on this platform"};
}

DeviceObject DesktopDeviceBridge::CurrentActivity() {
  LogOnce();
  return {};
}

DeviceClass DesktopDeviceBridge::FindClass(std::string_view className) {
  (void)className;
  LogOnce();
  return {};
}

DeviceCallResult DesktopDeviceBridge::CallStatic(const DeviceClass& cls, std::string_view method,
                                                 DeviceReturnType returns,
                                                 const std::vector<DeviceArg>& args) {
  (void)returns;
  (void)args;
  LogOnce();
  DeviceCallResult result;
  // FindClass here returns a nameless class, shown as "?": a method "Start" gives "Cannot call
  // ?.Start: no device runtime on this platform".
  result.error = "Cannot call " + (cls.name.empty() ? std::string("?") : cls.name) + "." +
                 std::string(method) + ": no device runtime on this platform";
  return result;
}

}  // namespace pc

#pragma once

#include "platform/device/DeviceBridge.h"

namespace pc {

// The bridge on a desktop: there is no device runtime and no plugin to reach.
// Attaching fails with a negative code, there is no activity and no class, and
// every call fails. The first time it is asked anything it writes one information
// line to the log, so a desktop run says once why device-side features are off.
class DesktopDeviceBridge : public DeviceBridge {
 public:
  static constexpr const char* kLogLine =
      "Device bridge: no device runtime on this platform, device-side calls are not available";
  static constexpr int kAttachFailed = -1;

  DeviceAttachResult AttachCurrentThread() override;
  DeviceObject CurrentActivity() override;
  DeviceClass FindClass(std::string_view className) override;
  DeviceCallResult CallStatic(const DeviceClass& cls, std::string_view method, DeviceReturnType returns,
                              const std::vector<DeviceArg>& args) override;

 private:
  void LogOnce();
  bool mLogged = false;
};

}  // namespace pc

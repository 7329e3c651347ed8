/*
 * Holds the process-wide choice of device bridge, falling back to a shared desktop one.
 */
#include "platform/device/DeviceBridge.h"

#include "platform/device/DesktopDeviceBridge.h"

namespace pc {

namespace {

std::shared_ptr<DeviceBridge>& Installed() {
  static std::shared_ptr<DeviceBridge> bridge;
  return bridge;
}

DeviceBridge& Desktop() {
  static DesktopDeviceBridge bridge;
  return bridge;
}

}  // namespace

DeviceBridge& DeviceBridge::Current() {
  // The caller gets a plain reference, not a share in ownership, so fetch it again after
  // SetCurrent, which may destroy the old bridge.
  if (const auto& installed = Installed()) return *installed;
  return Desktop();
}

void DeviceBridge::SetCurrent(std::shared_ptr<DeviceBridge> bridge) {
  Installed() = std::move(bridge);
}

const char* DeviceBridge::ReturnTypeName(DeviceReturnType type) {
  switch (type) {
    case DeviceReturnType::Void:
      return "Void";
    case DeviceReturnType::String:
      return "String";
    case DeviceReturnType::Int:
      return "Int";
  }
  // Reached only by a value outside the enum.
  return "?";
}

}  // namespace pc

/*
 * Forwards package, density and toast requests to static methods of a Java class through the
 * device bridge. Those four calls each start with GetInstance, which sets up the marker component
 * and the two cached handles, then test the handles they use. An empty handle there leads to a
 * default result or a log message instead of a call.
 */
#include "promo/JarLoader.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/os/Screen.h"

namespace pc {

void JarLoader::Awake() {
  if (ScriptReady) {
    Destroy(owner());
    DebugLog("Destroyed duplicate JarLoader!");
    return;
  }
  ScriptReady = true;
}

void JarLoader::GetInstance() {
  DebugLog("Running GetInstance..");
  if (!ScriptReady) {
    if (Runtime::Exists())
      if (Scene* scene = Runtime::Get().scenes().activeScene())
        scene->CreateObject(kObjectName).AddComponent<JarLoader>();
    // Also set when no runtime or scene could take the component, so creation is tried once. An
    // Awake run inside AddComponent must still find it clear, or it would destroy the new object.
    ScriptReady = true;
    DebugLog("JarLoader was created");
  }
  // One empty handle is enough to look both up again, so a failed lookup is retried on the next
  // call.
  if (!ActivityContext || !JavaClass) {
    DeviceBridge& bridge = DeviceBridge::Current();
    if (bridge.AttachCurrentThread().code < 0) {
      DebugLog("Failed to attach current thread to Java (Dalvik) VM");
      return;
    }
    ActivityContext = bridge.CurrentActivity();
    JavaClass = bridge.FindClass(kPluginClass);
  }
}

std::optional<std::string> JarLoader::GetPackageList(const std::string& searchString) {
  GetInstance();
  DebugLog("Getting package list..");
  // Starts as an empty string rather than absent, so an unreachable or failing plugin gives empty
  // text.
  std::optional<std::string> result = std::string();
  if (JavaClass && ActivityContext) {
    DebugLog("About to get package list, here we go!");
    DeviceCallResult answer = DeviceBridge::Current().CallStaticString(JavaClass, "GetPackageList",
                                                                       {ActivityContext, searchString});
    if (answer.ok()) {
      result = answer.text;
    } else {
      // A failing plugin counts as one that lists nothing.
      DebugLog("GetPackageList failed: " + answer.error);
    }
  } else {
    DebugLog("The Java class or ActivityContext wasn't ready when getting package list!");
  }
  DebugLog("Getting package list..");
  if (!result || result->empty())
    DebugLog("Output was null or empty!");
  else
    DebugLog("Output: " + *result);
  return result;
}

int JarLoader::GetDensity() {
  GetInstance();
  DebugLog("Getting display density..");
  if (JavaClass && ActivityContext) {
    DeviceCallResult answer =
        DeviceBridge::Current().CallStaticInt(JavaClass, "GetDensity", {ActivityContext});
    if (answer.ok()) return answer.number;
  }
  DebugLog("Failed to get display density!");
  // Also reached when the call itself fails; lround takes 159.6 to 160, where a plain cast would
  // give 159.
  return static_cast<int>(std::lround(Screen::dpi()));
}

void JarLoader::DisplayToastMessage(const std::string& inString) {
  GetInstance();
  if (JavaClass) {
    DeviceBridge::Current().CallStaticVoid(JavaClass, "DisplayToast",
                                           {ActivityContext, inString, int32_t{5}});
    DebugLog("Toast has been popped!");
  } else {
    DebugLog("The Java class wasn't ready when displaying a toast!");
  }
}

void JarLoader::CancelToastMessage() {
  GetInstance();
  if (JavaClass) {
    DeviceBridge::Current().CallStaticVoid(JavaClass, "ForceEndToast", {});
    DebugLog("Toast has been cancelled!");
  } else {
    DebugLog("The Java class wasn't ready when cancelling a toast!");
  }
}

void JarLoader::DebugLog(const std::string& Message) {
  if (LoggingEnabled) Log::Info(Message);
}

void JarLoader::ResetClassState() {
  // Clearing all three makes the next GetInstance repeat both creation and lookup.
  ScriptReady = false;
  ActivityContext = {};
  JavaClass = {};
}

}  // namespace pc

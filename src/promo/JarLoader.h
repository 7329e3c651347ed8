#pragma once

#include <optional>
#include <string>

#include "platform/core/Component.h"
#include "platform/device/DeviceBridge.h"

namespace pc {

// The game's bridge to the device-side plugin that lists the installed apps: it
// finds the plugin class and the app's current activity once, through the device
// bridge of this run, and passes the calls on. Its state is class-wide (one copy
// for the whole run, across scenes); a component on "JarLoaderObj" marks that it
// has been set up. Main thread; plugin calls block until the device answers.
class JarLoader : public Component {
 public:
  static constexpr const char* kPluginClass = "com.tolvik.PackageLister.PackageLister";
  static constexpr const char* kObjectName = "JarLoaderObj";

  // DebugLog writes to the log only when this is set; nothing in the game sets it.
  static inline bool LoggingEnabled = false;
  // A JarLoader component exists, or has existed, in this run.
  static inline bool ScriptReady = false;
  static inline DeviceObject ActivityContext;
  static inline DeviceClass JavaClass;

  // A later copy removes its own object.
  void Awake() override;

  // Makes sure the component exists and the two handles are set.
  static void GetInstance();
  // The plugin's installed packages matching `searchString`, each followed by ",";
  // empty when the plugin is not reachable, absent when it answered with nothing.
  static std::optional<std::string> GetPackageList(const std::string& searchString);
  // The display density; the screen's dots per inch when the plugin is not reachable.
  static int GetDensity();
  static void DisplayToastMessage(const std::string& inString);
  static void CancelToastMessage();
  static void DebugLog(const std::string& Message);

  // Forgets the class-wide state (a new run of the engine in tests, another bridge).
  static void ResetClassState();
};

}  // namespace pc

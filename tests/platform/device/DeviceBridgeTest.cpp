/*
 * Checks the bridge through which the game calls static methods on the device. The scripted bridge
 * plays back answers set beforehand and records the calls; the desktop bridge refuses everything
 * and logs that once. A caller attaches the thread, fetches the activity, looks up a class and
 * passes that handle to each call. The last test covers the process-wide choice of the current
 * bridge.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/device/DesktopDeviceBridge.h"
#include "platform/device/DeviceBridge.h"
#include "platform/device/ScriptedDeviceBridge.h"

namespace pc {
namespace {

const std::string kPlugin = "com.tolvik.PackageLister.PackageLister";

class DeviceBridgeTest : public ::testing::Test {
 protected:
  // Keeps expected error lines off the console.
  DeviceBridgeTest() { Log::SetConsoleEnabled(false); }
  ~DeviceBridgeTest() override {
    // The current bridge is shared by the whole process, so an installed one would carry over into
    // the next test.
    DeviceBridge::SetCurrent(nullptr);
    Log::SetConsoleEnabled(true);
  }
  LogCapture log;
};

TEST_F(DeviceBridgeTest, ScriptedBridgeAnswersEachClassAndMethodAsSet) {
  ScriptedDeviceBridge bridge;
  // Answers are stored per class and method, together with the return type they stand for.
  bridge.AnswerText(kPlugin, "GetPackageList", "a.b.one,a.b.two,");
  bridge.AnswerInt(kPlugin, "GetDensity", 420);
  bridge.AnswerVoid(kPlugin, "DisplayToast");

  ASSERT_TRUE(bridge.AttachCurrentThread().ok());
  DeviceObject activity = bridge.CurrentActivity();
  ASSERT_TRUE(activity);
  DeviceClass plugin = bridge.FindClass(kPlugin);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.name, kPlugin);

  DeviceCallResult list = bridge.CallStaticString(plugin, "GetPackageList", {activity, std::string("a.b.")});
  ASSERT_TRUE(list) << list.error;
  EXPECT_EQ(list.text, "a.b.one,a.b.two,");
  DeviceCallResult density = bridge.CallStaticInt(plugin, "GetDensity", {activity});
  ASSERT_TRUE(density) << density.error;
  EXPECT_EQ(density.number, 420);
  EXPECT_TRUE(bridge.CallStaticVoid(plugin, "DisplayToast", {activity, std::string("Hello"), 5}));

  // Only static method calls are recorded, in order and with their arguments; attaching, the
  // activity and the class lookup add nothing.
  ASSERT_EQ(bridge.calls().size(), 3u);
  const ScriptedDeviceBridge::Call& first = bridge.calls()[0];
  EXPECT_EQ(first.className, kPlugin);
  EXPECT_EQ(first.method, "GetPackageList");
  EXPECT_EQ(first.returns, DeviceReturnType::String);
  EXPECT_EQ(first.args, (std::vector<DeviceArg>{activity, std::string("a.b.")}));
  EXPECT_EQ(bridge.calls()[2].args, (std::vector<DeviceArg>{activity, std::string("Hello"), 5}));

  // An answer of nothing is not an empty text, and a new answer replaces the old one.
  bridge.AnswerText(kPlugin, "GetPackageList", std::nullopt);
  DeviceCallResult none = bridge.CallStaticString(plugin, "GetPackageList", {activity, std::string("a.b.")});
  // The call succeeds although no text came back, so success and content have to be checked
  // separately.
  ASSERT_TRUE(none) << none.error;
  EXPECT_FALSE(none.text.has_value());
}

TEST_F(DeviceBridgeTest, ScriptedBridgeFailsWhatWasNotSet) {
  ScriptedDeviceBridge bridge;
  bridge.AnswerText(kPlugin, "GetPackageList", "a.b.one,");
  bridge.AnswerFailure(kPlugin, "ForceEndToast", "the toast service is gone");
  DeviceClass plugin = bridge.FindClass(kPlugin);
  ASSERT_TRUE(plugin);

  struct Case {
    const char* name;
    DeviceCallResult result;
    const char* errorPart;
  };
  // Right name, wrong id: the bridge goes by the id it handed out, so the name alone does not get
  // through.
  DeviceClass forged{plugin.id + 7, kPlugin};
  // The calls are made while this table is being filled; the loop below only inspects their
  // results. In the second row the empty handle from a failed lookup goes straight into the call,
  // which must report the error rather than crash.
  const Case cases[] = {
      {"unknown method", bridge.CallStaticString(plugin, "GetSomething", {}), "no such method"},
      {"class not found",
       bridge.CallStaticString(bridge.FindClass("com.other.Missing"), "GetPackageList", {}), "no such class"},
      {"handle it never gave out", bridge.CallStaticString(forged, "GetPackageList", {}), "no such class"},
      {"other return type", bridge.CallStaticInt(plugin, "GetPackageList", {}), "as Int: it returns String"},
      {"scripted failure", bridge.CallStaticVoid(plugin, "ForceEndToast", {}), "the toast service is gone"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result);
    EXPECT_NE(c.result.error.find(c.errorPart), std::string::npos) << c.result.error;
    EXPECT_FALSE(c.result.text.has_value());
  }
  EXPECT_FALSE(bridge.FindClass("com.other.Missing"));

  bridge.SetAttachCode(-3);
  EXPECT_EQ(bridge.AttachCurrentThread().code, -3);
  EXPECT_FALSE(bridge.AttachCurrentThread().ok());
  // Both attempts failed with the code set above, and both are counted.
  EXPECT_EQ(bridge.attachCount(), 2);
  bridge.SetActivityAvailable(false);
  EXPECT_FALSE(bridge.CurrentActivity());
}

TEST_F(DeviceBridgeTest, DesktopBridgeReachesNothingAndSaysSoOnce) {
  DesktopDeviceBridge bridge;
  DeviceAttachResult attach = bridge.AttachCurrentThread();
  EXPECT_LT(attach.code, 0);
  EXPECT_FALSE(attach.error.empty());
  EXPECT_FALSE(bridge.CurrentActivity());
  DeviceClass plugin = bridge.FindClass(kPlugin);
  EXPECT_FALSE(plugin);
  for (DeviceReturnType returns : {DeviceReturnType::String, DeviceReturnType::Int, DeviceReturnType::Void}) {
    // The handle is made up because FindClass gives none here. Even so, each return type must fail
    // with an error that names the class and method.
    DeviceCallResult result = bridge.CallStatic(DeviceClass{1, kPlugin}, "GetPackageList", returns, {});
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(kPlugin + ".GetPackageList"), std::string::npos) << result.error;
    EXPECT_FALSE(result.text.has_value());
  }
  // Six requests were refused by now, yet the line appears a single time.
  EXPECT_EQ(log.Count(DesktopDeviceBridge::kLogLine), 1);
}

TEST_F(DeviceBridgeTest, CurrentIsTheDesktopBridgeUntilAnotherIsInstalled) {
  // Casting the address gives null for another type, so this tests which bridge is installed.
  EXPECT_NE(dynamic_cast<DesktopDeviceBridge*>(&DeviceBridge::Current()), nullptr);
  auto scripted = std::make_shared<ScriptedDeviceBridge>();
  DeviceBridge::SetCurrent(scripted);
  EXPECT_EQ(&DeviceBridge::Current(), scripted.get());
  // Null does not leave the game without a bridge; it brings the desktop one back.
  DeviceBridge::SetCurrent(nullptr);
  EXPECT_NE(dynamic_cast<DesktopDeviceBridge*>(&DeviceBridge::Current()), nullptr);
}

}  // namespace
}  // namespace pc

#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/DeviceBridge.h"

namespace pc {

// A device bridge for tests: a test tells it what each device-side method of each
// class answers, then reads back the calls it received.
//
// - Attaching succeeds (code 0) unless a code was set; each attempt is counted.
// - There is an activity unless it was taken away.
// - A class exists once it was added or has an answer; other classes are not found.
// - A call answers what was set for class + method. It fails when nothing was set,
//   when the class handle is not one it gave out, or when the caller asks for
//   another return type than the answer's (a String answer called as Int).
class ScriptedDeviceBridge : public DeviceBridge {
 public:
  struct Call {
    std::string className;
    std::string method;
    DeviceReturnType returns = DeviceReturnType::Void;
    std::vector<DeviceArg> args;
  };

  static constexpr DeviceObject kActivity{1};

  void SetAttachCode(int code) { mAttachCode = code; }
  void SetActivityAvailable(bool available) { mActivityAvailable = available; }
  void AddClass(const std::string& className);

  // Answers for className.method; each also adds the class.
  void AnswerText(const std::string& className, const std::string& method, std::optional<std::string> text);
  void AnswerInt(const std::string& className, const std::string& method, int32_t number);
  void AnswerVoid(const std::string& className, const std::string& method);
  void AnswerFailure(const std::string& className, const std::string& method, std::string error);

  DeviceAttachResult AttachCurrentThread() override;
  DeviceObject CurrentActivity() override;
  DeviceClass FindClass(std::string_view className) override;
  DeviceCallResult CallStatic(const DeviceClass& cls, std::string_view method, DeviceReturnType returns,
                              const std::vector<DeviceArg>& args) override;

  const std::vector<Call>& calls() const { return mCalls; }
  int attachCount() const { return mAttachCount; }
  int findClassCount() const { return mFindClassCount; }

 private:
  struct Answer {
    DeviceReturnType returns = DeviceReturnType::Void;
    DeviceCallResult result;
  };
  void SetAnswer(const std::string& className, const std::string& method, Answer answer);

  int mAttachCode = 0;
  bool mActivityAvailable = true;
  std::map<std::string, uint64_t, std::less<>> mClasses;  // name -> handle id
  std::map<std::pair<std::string, std::string>, Answer, std::less<>> mAnswers;
  std::vector<Call> mCalls;
  int mAttachCount = 0;
  int mFindClassCount = 0;
};

}  // namespace pc

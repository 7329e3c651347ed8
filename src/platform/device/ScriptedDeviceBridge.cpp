/*
 * Plays a device from two tables: class names to handle ids, and class and method pairs to
 * prepared answers. The Answer functions fill both through SetAnswer. CallStatic then checks the
 * handle, looks up the answer, and compares return types last.
 */
#include "platform/device/ScriptedDeviceBridge.h"

namespace pc {

void ScriptedDeviceBridge::AddClass(const std::string& className) {
  // Ids start at 1 because 0 means no class, and classes are never removed, so size() + 1 is
  // always unused. Adding a class again keeps its id, and handles already given out still match.
  if (mClasses.find(className) == mClasses.end()) mClasses.emplace(className, mClasses.size() + 1);
}

void ScriptedDeviceBridge::SetAnswer(const std::string& className, const std::string& method, Answer answer) {
  AddClass(className);
  // A later answer for the same class and method replaces the earlier one.
  mAnswers[{className, method}] = std::move(answer);
}

void ScriptedDeviceBridge::AnswerText(const std::string& className, const std::string& method,
                                      std::optional<std::string> text) {
  Answer answer{DeviceReturnType::String, {}};
  // With nullopt the call still succeeds, because the error stays empty.
  answer.result.text = std::move(text);
  SetAnswer(className, method, std::move(answer));
}

void ScriptedDeviceBridge::AnswerInt(const std::string& className, const std::string& method,
                                     int32_t number) {
  Answer answer{DeviceReturnType::Int, {}};
  answer.result.number = number;
  SetAnswer(className, method, std::move(answer));
}

void ScriptedDeviceBridge::AnswerVoid(const std::string& className, const std::string& method) {
  SetAnswer(className, method, Answer{DeviceReturnType::Void, {}});
}

void ScriptedDeviceBridge::AnswerFailure(const std::string& className, const std::string& method,
                                         std::string error) {
  // The Void here is never compared, since CallStatic returns a failure before it checks types.
  // The error must not be empty: ok() reads an empty one as success.
  Answer answer{DeviceReturnType::Void, {}};
  answer.result.error = std::move(error);
  SetAnswer(className, method, std::move(answer));
}

DeviceAttachResult ScriptedDeviceBridge::AttachCurrentThread() {
  ++mAttachCount;
  DeviceAttachResult result{mAttachCode, {}};
  if (mAttachCode < 0) result.error = "attach refused with code " + std::to_string(mAttachCode);
  return result;
}

DeviceObject ScriptedDeviceBridge::CurrentActivity() {
  return mActivityAvailable ? kActivity : DeviceObject{};
}

DeviceClass ScriptedDeviceBridge::FindClass(std::string_view className) {
  ++mFindClassCount;
  auto it = mClasses.find(className);
  if (it == mClasses.end()) return {};
  return {it->second, it->first};
}

DeviceCallResult ScriptedDeviceBridge::CallStatic(const DeviceClass& cls, std::string_view method,
                                                  DeviceReturnType returns,
                                                  const std::vector<DeviceArg>& args) {
  // Recorded before the checks, so refused calls show up in calls() too.
  mCalls.push_back({cls.name, std::string(method), returns, args});
  const std::string call = (cls.name.empty() ? std::string("?") : cls.name) + "." + std::string(method);
  DeviceCallResult result;
  auto known = mClasses.find(cls.name);
  // Name and id must both match: a handle named "A" with id 2 is refused if "A" was given 1.
  if (!cls || known == mClasses.end() || known->second != cls.id) {
    result.error = "Cannot call " + call + ": no such class";
    return result;
  }
  auto it = mAnswers.find(std::make_pair(cls.name, std::string(method)));
  if (it == mAnswers.end()) {
    result.error = "Cannot call " + call + ": no such method";
    return result;
  }
  const Answer& answer = it->second;
  // A prepared failure comes back whatever return type was asked for.
  if (!answer.result.ok()) return answer.result;
  if (answer.returns != returns) {
    result.error = "Cannot call " + call + " as " + ReturnTypeName(returns) + ": it returns " +
                   ReturnTypeName(answer.returns);
    return result;
  }
  return answer.result;
}

}  // namespace pc

/*
 * Samples the player's devices once a frame, keeps the ranges of frames in which a control was not
 * at zero, and turns them into a JSON scenario. Interface button presses arrive separately,
 * through the global observer on UIButton that is installed for the recorder's lifetime. Both are
 * stamped from one frame counter, which AfterFrame advances, so that call must come once for each
 * frame run. Script closes open ranges on a copy, so taking it does not disturb the recording.
 */
#include "app/DriveRecorder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UIButton.h"
#include "platform/vehicle/OnScreenControls.h"

namespace pc {

namespace {

using nlohmann::json;

// "Canvas/PausePanel/Home": the object's name after those of its parents.
std::string PathOf(const SceneObject& object) {
  std::string path;
  for (const SceneNode* n = &object.node(); n; n = n->parent())
    path = path.empty() ? n->owner().name() : n->owner().name() + "/" + path;
  return path;
}

}  // namespace

// An unchanged value costs nothing; a change ends the running range, if it was not zero, and
// starts the next at this frame. Feeding 0, 1, 1, 0 in frames 0 to 3 stores start 1, length 2,
// value 1.
void DriveRecorder::Channel::Feed(float v, long long frame) {
  if (v == value) return;
  if (value != 0.0f) ranges.push_back({since, frame - since, value});
  value = v;
  since = frame;
}

// `frame` is the first frame after the range, so the count of frames run is the right argument.
std::vector<DriveRecorder::Channel::Range> DriveRecorder::Channel::Closed(long long frame) const {
  std::vector<Range> out = ranges;
  if (value != 0.0f && frame > since) out.push_back({since, frame - since, value});
  return out;
}

DriveRecorder::DriveRecorder(json start, json store)
    : mStart(std::move(start)),
      mStore(std::move(store)),
      mKeys(kKeyCount),
      mPadButtons(kGamepadButtonCount),
      mAxes(kGamepadAxisCount) {
  // The observer captures `this` and replaces whatever was set before, hence one recorder at a
  // time and no copying.
  UIButton::pressObserver = [this](UIButton& button) { Pressed(button); };
}

DriveRecorder::~DriveRecorder() {
  // Without this, the next button press would call into a destroyed recorder.
  UIButton::pressObserver = nullptr;
}

json DriveRecorder::StoreStep() {
  json set = json::object();
  json setFloat = json::object();
  for (const StoreEntry& e : KeyValueStore::Default().Keys()) {
    switch (e.type) {
      case StoreValueType::Int:
        set[e.key] = e.intValue;
        break;
      case StoreValueType::Float:
        // Floats go in a group of their own, because a JSON number does not say which of the
        // store's two number types it came from.
        setFloat[e.key] = e.floatValue;
        break;
      case StoreValueType::String:
        set[e.key] = e.stringValue;
        break;
    }
  }
  json step = {{"do", "store"}};
  if (!set.empty()) step["set"] = set;
  if (!setFloat.empty()) step["setFloat"] = setFloat;
  return step;
}

void DriveRecorder::Pressed(UIButton& button) {
  // mFrames has not moved yet while a frame runs, so a press in frame 7 is stamped 7, the number
  // AfterFrame then gives to the devices. The path is kept as text, so the button itself is not
  // needed later.
  mClicks.emplace_back(mFrames, PathOf(button.owner()));
}

void DriveRecorder::AfterFrame() {
  // Counts even when there is no input system, so later ranges keep their true position.
  const long long frame = mFrames++;
  InputSystem* input = InputSystem::Current();
  if (input) {
    const InputState& s = input->state();
    // A key that went down and up within the frame counts as held for it.
    for (int k = 0; k < kKeyCount; ++k) {
      const Key key = static_cast<Key>(k);
      mKeys[k].Feed(s.GetKey(key) || s.GetKeyDown(key) ? 1.0f : 0.0f, frame);
    }
    mGamepad.Feed(s.gamepadConnected() ? 1.0f : 0.0f, frame);
    for (int b = 0; b < kGamepadButtonCount; ++b) {
      const auto button = static_cast<GamepadButton>(b);
      mPadButtons[b].Feed(s.GetGamepadButton(button) || s.GetGamepadButtonDown(button) ? 1.0f : 0.0f, frame);
    }
    // Axes keep their raw value, so a moving stick starts a new range at each change.
    for (int a = 0; a < kGamepadAxisCount; ++a)
      mAxes[a].Feed(s.GetGamepadAxis(static_cast<GamepadAxis>(a)), frame);
  }
  // The on-screen driving buttons held by a finger or the mouse.
  OnScreenControls* controls = OnScreenControls::current.get();
  // Known buttons are fed even when the controls are gone: they then count as released, which ends
  // their open ranges.
  for (size_t i = 0; i < mTouchNames.size(); ++i) {
    bool held = false;
    if (controls)
      for (const OnScreenButton& b : controls->buttons())
        held = held || (b.name == mTouchNames[i] && b.pressed);
    mTouch[i].Feed(held ? 1.0f : 0.0f, frame);
  }
  // Buttons seen for the first time join after the loop above, so none is fed twice in a frame.
  // mTouchNames and mTouch grow together and share an index.
  if (controls) {
    for (const OnScreenButton& b : controls->buttons()) {
      if (!b.pressed) continue;
      bool known = false;
      for (const std::string& n : mTouchNames) known = known || n == b.name;
      if (known) continue;
      mTouchNames.push_back(b.name);
      mTouch.emplace_back().Feed(1.0f, frame);
    }
  }
}

json DriveRecorder::Script() const {
  // Held controls become [start, length]; axes add the value as a third entry.
  auto ranges = [this](const Channel& c, bool withValue) {
    json list = json::array();
    for (const Channel::Range& r : c.Closed(mFrames)) {
      json range = {r.start, r.length};
      if (withValue) range.push_back(r.value);
      list.push_back(range);
    }
    return list;
  };
  // The total is stored too, since the ranges alone would not show idle frames at the end.
  json inputs = {{"do", "inputs"}, {"frames", mFrames}};
  json keys = json::object();
  for (int k = 0; k < kKeyCount; ++k)
    if (json r = ranges(mKeys[k], false); !r.empty()) keys[KeyName(static_cast<Key>(k))] = r;
  if (!keys.empty()) inputs["keys"] = keys;
  if (json r = ranges(mGamepad, false); !r.empty()) inputs["gamepad"] = r;
  json pad = json::object();
  for (int b = 0; b < kGamepadButtonCount; ++b)
    if (json r = ranges(mPadButtons[b], false); !r.empty())
      pad[GamepadButtonName(static_cast<GamepadButton>(b))] = r;
  if (!pad.empty()) inputs["pad"] = pad;
  json axes = json::object();
  for (int a = 0; a < kGamepadAxisCount; ++a)
    if (json r = ranges(mAxes[a], true); !r.empty()) axes[GamepadAxisName(static_cast<GamepadAxis>(a))] = r;
  if (!axes.empty()) inputs["axes"] = axes;
  json touch = json::object();
  for (size_t i = 0; i < mTouchNames.size(); ++i)
    if (json r = ranges(mTouch[i], false); !r.empty()) touch[mTouchNames[i]] = r;
  if (!touch.empty()) inputs["touch"] = touch;
  if (!mClicks.empty()) {
    json clicks = json::array();
    for (const auto& [frame, path] : mClicks) clicks.push_back({frame, path});
    inputs["clicks"] = clicks;
  }
  json steps = json::array();
  if (!mStore.is_null()) steps.push_back(mStore);
  steps.push_back(mStart);
  steps.push_back(inputs);
  steps.push_back({{"do", "dump"}});
  return {{"steps", steps}};
}

std::string DriveRecorder::Write(const std::string& path) const {
  // Written whole to a file beside it, then put in place: a failed write leaves no half recording.
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return "the recording " + path + " cannot be written";
    json script = Script();
    // One step a line: readable, and still small.
    file << "{\"steps\": [\n";
    const json& steps = script["steps"];
    for (size_t i = 0; i < steps.size(); ++i)
      file << "  " << steps[i].dump() << (i + 1 < steps.size() ? ",\n" : "\n");
    file << "]}\n";
    // Flushing first brings out errors that would otherwise stay hidden in the stream's buffer
    // until it closes.
    file.flush();
    if (!file) {
      // Closed before removal, since Windows does not delete a file that is open this way.
      file.close();
      std::remove(temporary.c_str());
      return "the recording " + path + " could not be written completely";
    }
  }
  std::error_code ec;
  // The stream was closed at the end of the block above. The rename replaces an existing file at
  // `path`.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    return "the recording " + path + " could not be put in place: " + ec.message();
  }
  return {};
}

}  // namespace pc

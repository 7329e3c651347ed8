/*
 * Turns scenario JSON text into a list of checked steps, or into one line saying what is wrong.
 * ParseScenario bounds the size and nesting of the text, parses it, then passes each step to
 * ValidateStep, which picks the check by the step's "do" text. The checks read fields through the
 * typed readers Number, WholeNumber, Text and Flag, which throw ScenarioError on a bad value. Here
 * their results are mostly dropped, as only the throw matters. Nothing is kept between calls, and
 * steps are stored as the JSON they came in.
 */
#include "app/ScenarioScript.h"

#include <cmath>
#include <limits>

namespace pc {

namespace {

using nlohmann::json;

// The deepest nesting of lists and objects in JSON text, strings skipped. Runs
// before the parser so that no part of the program ever walks deeper values.
// Stops counting once the limit is passed.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  // An escaped character is skipped whatever it is, so the quote in "a\"[" does not end the text
  // and the bracket after it is not counted.
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // For [[1],[2]] depth goes 1, 2, 1, 2, 1, 0 while deepest stays at 2.
      if (++depth > deepest) deepest = depth;
      if (deepest > kScenarioMaxDepth) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Being noreturn lets callers read the field right after a failed check without an else branch.
[[noreturn]] void Fail(const char* name, const std::string& why) {
  throw ScenarioError(std::string("'") + name + "' " + why);
}

// The JSON writer gives the short form of a double, 0.02 where std::to_string would give 0.020000.
std::string Shown(double v) {
  json j = v;
  return j.dump();
}

void RequireObjectOf(const json& step, const char* name) {
  if (step.contains(name) && !step[name].is_object()) Fail(name, "must be an object");
}

// An absent vector passes, so a step that needs one must test for it first, as "teleport" does.
// Integers are accepted as well as fractions.
void CheckVector(const json& step, const char* name) {
  if (!step.contains(name)) return;
  const json& v = step[name];
  if (!v.is_array() || v.size() != 3) Fail(name, "must be [x, y, z]");
  for (const json& e : v) {
    if (!e.is_number()) Fail(name, "must be [x, y, z] of numbers");
    double d = e.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > kScenarioMaxMagnitude) Fail(name, "holds a number out of range");
  }
}

// Both fields are optional and may be given together; nothing here chooses between them. The zero
// fallbacks are only what the readers return for an absent field, and are dropped.
void CheckDuration(const json& step) {
  scenario::WholeNumber(step, "frames", 0, 0, kScenarioMaxFrames);
  scenario::Number(step, "seconds", 0, 0, kScenarioMaxSeconds);
}

void CheckStore(const json& step) {
  RequireObjectOf(step, "set");
  RequireObjectOf(step, "setFloat");
  if (step.contains("set")) {
    for (const auto& item : step["set"].items()) {
      // The integer test has to come first because is_number() is also true for integers. A whole
      // number must fit int32, so 2147483648 is refused, while 2147483648.0 takes the next branch
      // and only has to fit a float. Booleans, null, lists and objects are refused.
      const json& value = item.value();
      if (value.is_number_integer()) {
        scenario::WholeNumber(step["set"], item.key().c_str(), 0, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
      } else if (value.is_number()) {
        scenario::Number(step["set"], item.key().c_str(), 0, -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::max());
      } else if (!value.is_string()) {
        throw ScenarioError("store value of '" + item.key() + "' must be a number or a text");
      }
    }
  }
  if (step.contains("setFloat")) {
    for (const auto& item : step["setFloat"].items())
      scenario::Number(step["setFloat"], item.key().c_str(), 0, -std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::max());
  }
  if (step.contains("delete")) {
    if (!step["delete"].is_array()) Fail("delete", "must be a list of keys");
    for (const json& key : step["delete"])
      if (!key.is_string()) Fail("delete", "must be a list of keys");
  }
}

void CheckStart(const json& step) {
  // Text() fails on an absent field, so optional texts are tested with contains() before it is
  // called.
  if (step.contains("scene")) scenario::Text(step, "scene");
  scenario::WholeNumber(step, "seed", 0, 0, std::numeric_limits<uint32_t>::max());
  scenario::Number(step, "dt", 0.02, kScenarioMinFrameTime, 1.0);
  if (step.contains("dataDir")) scenario::Text(step, "dataDir");
  RequireObjectOf(step, "settings");
  if (step.contains("settings")) {
    for (const auto& item : step["settings"].items()) {
      const json& value = item.value();
      if (!value.is_string() && !value.is_number() && !value.is_boolean())
        throw ScenarioError("setting '" + item.key() + "' must be a text, a number or true/false");
    }
  }
}

// A call is written either as one "call" text or as separate "target" and "operation" fields. With
// "call" present the other fields are not looked at, and ParseCall is run just for the error it
// throws on a malformed text.
void CheckCall(const json& step) {
  if (step.contains("call")) {
    scenario::ParseCall(scenario::Text(step, "call"));
    return;
  }
  scenario::Text(step, "target");
  scenario::Text(step, "operation");
  if (step.contains("argument") && !step["argument"].is_string() && !step["argument"].is_number())
    Fail("argument", "must be a text or a number");
  if (step.contains("arguments")) {
    if (step.contains("argument")) Fail("arguments", "and 'argument' cannot both be given");
    if (!step["arguments"].is_array()) Fail("arguments", "must be a list of texts and numbers");
    for (const json& a : step["arguments"])
      if (!a.is_string() && !a.is_number()) Fail("arguments", "must be a list of texts and numbers");
  }
}

// [start, length] (and a value with `withValue`): sorted ranges of frames that do
// not overlap, each within the step's frames.
void CheckRanges(const json& list, const std::string& name, long long frames, bool withValue) {
  if (!list.is_array())
    throw ScenarioError("'" + name + "' must be a list of [start, length" + (withValue ? ", value]" : "]"));
  // First frame not yet taken by an earlier range. With 10 frames, [0, 4] then [4, 6] passes: the
  // second starts where the first ended and stops at 10. [3, 2] after [0, 4] is refused because 3
  // is below 4.
  long long end = 0;
  for (const json& range : list) {
    if (!range.is_array() || range.size() != (withValue ? 3u : 2u))
      throw ScenarioError("'" + name + "' must be a list of [start, length" + (withValue ? ", value]" : "]"));
    // The readers look fields up by name, so the list items are wrapped in a small object; the
    // names also appear in the error text. A length is at least 1, so a step of 0 frames can hold
    // no ranges.
    json fields = {{"start", range[0]}, {"length", range[1]}};
    long long start = scenario::WholeNumber(fields, "start", 0, 0, frames);
    long long length = scenario::WholeNumber(fields, "length", 0, 1, frames);
    if (start < end)
      throw ScenarioError("'" + name + "' has ranges out of order or overlapping at frame " +
                          std::to_string(start));
    // Start and length each passed on their own, but their sum can still run over: start 8 with
    // length 5 in 10 frames ends at 13. Both are bounded by frames, so the addition cannot
    // overflow.
    if (start + length > frames)
      throw ScenarioError("'" + name + "' holds past the step's " + std::to_string(frames) + " frames");
    end = start + length;
    if (withValue) {
      json value = {{"value", range[2]}};
      scenario::Number(value, "value", 0, -1.0, 1.0);
    }
  }
}

void CheckInputs(const json& step) {
  // Required here, unlike in CheckDuration, because the ranges and clicks below are measured
  // against it.
  if (!step.contains("frames")) Fail("frames", "is required");
  const long long frames = scenario::WholeNumber(step, "frames", 0, 0, kScenarioMaxFrames);
  // Each group maps a name to its list of ranges. Only "axes" ranges carry a third item, a value
  // from -1 to 1. Errors name the group and the entry, joined by a dot.
  for (const char* group : {"keys", "pad", "axes", "touch"}) {
    RequireObjectOf(step, group);
    if (!step.contains(group)) continue;
    for (const auto& item : step[group].items())
      CheckRanges(item.value(), std::string(group) + "." + item.key(), frames, std::string(group) == "axes");
  }
  if (step.contains("gamepad")) CheckRanges(step["gamepad"], "gamepad", frames, false);
  if (step.contains("clicks")) {
    if (!step["clicks"].is_array()) Fail("clicks", "must be a list of [frame, button]");
    for (const json& click : step["clicks"]) {
      if (!click.is_array() || click.size() != 2 || !click[1].is_string())
        Fail("clicks", "must be a list of [frame, button]");
      json fields = {{"frame", click[0]}};
      scenario::WholeNumber(fields, "frame", 0, 0, frames);
    }
  }
}

// An expectation looks either at the log or at a path. "logContains" wins when present, and the
// path fields are then not checked.
void CheckExpect(const json& step) {
  if (step.contains("logContains")) {
    scenario::Text(step, "logContains");
    scenario::Flag(step, "present", true);
    return;
  }
  scenario::Text(step, "path");
  scenario::Flag(step, "exists", true);
  scenario::WholeNumber(step, "count", 0, 0, std::numeric_limits<int32_t>::max());
  // The widest double limits leave only two demands, that the value is a number and that it is
  // finite.
  scenario::Number(step, "near", 0, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  scenario::Number(step, "tolerance", 1e-3, 0, std::numeric_limits<double>::max());
  scenario::Number(step, "atLeast", 0, -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max());
  scenario::Number(step, "atMost", 0, -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max());
  if (step.contains("contains")) scenario::Text(step, "contains");
}

}  // namespace

namespace scenario {

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    // Through unsigned char, bytes from 0x80 up stay above the control range, so UTF-8 text passes
    // unchanged, and the shift below gives an index from 0 to 15. Byte 0x1b comes out as \x1b.
    auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[u >> 4];
      line += kHex[u & 0xf];
    } else {
      // A backslash is not doubled, so the result is for reading and cannot be turned back into
      // the original text.
      line += c;
    }
  }
  return line;
}

// Must cope with a step that failed validation, even one that is not an object, since it is used
// to word that very error.
std::string Describe(const json& step) {
  if (step.is_object() && step.contains("do") && step["do"].is_string()) return step["do"].get<std::string>();
  return "?";
}

// Limits are inclusive. The fallback is returned as it is, without being held against them.
double Number(const json& step, const char* name, double fallback, double min, double max) {
  if (!step.contains(name)) return fallback;
  const json& value = step[name];
  if (!value.is_number()) Fail(name, "must be a number");
  double v = value.get<double>();
  if (!std::isfinite(v)) Fail(name, "must be finite");
  if (v < min || v > max)
    Fail(name, "must be in [" + Shown(min) + ", " + Shown(max) + "], not " + value.dump());
  return v;
}

long long WholeNumber(const json& step, const char* name, long long fallback, long long min, long long max) {
  if (!step.contains(name)) return fallback;
  const json& value = step[name];
  if (!value.is_number()) Fail(name, "must be a whole number");
  std::string range =
      "must be a whole number in [" + std::to_string(min) + ", " + std::to_string(max) + "], not ";
  // This test must precede is_number_integer(), which is true for unsigned values too. The value
  // is compared as unsigned before the cast, as 18446744073709551615 would otherwise turn into -1
  // and could pass a range that allows it. A negative max is ruled out first because casting it to
  // unsigned would give a huge limit.
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    if (max < 0 || v > static_cast<uint64_t>(max) || static_cast<long long>(v) < min)
      Fail(name, range + value.dump());
    return static_cast<long long>(v);
  }
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < min || v > max) Fail(name, range + value.dump());
    return v;
  }
  // A number written with a fraction or exponent still counts when it is whole: 30.0 and 3e1 give
  // 30, while 2.5 fails the floor test.
  double v = value.get<double>();
  // Compared as doubles before any conversion: 1e30 or NaN never reach an integer.
  if (!std::isfinite(v) || v != std::floor(v) || v < static_cast<double>(min) || v > static_cast<double>(max))
    Fail(name, range + value.dump());
  return static_cast<long long>(v);
}

// The field is required, but an empty text is accepted; a caller that needs content tests for it,
// as "screenshot" does.
std::string Text(const json& step, const char* name) {
  if (!step.contains(name) || !step[name].is_string()) Fail(name, "must be a text");
  return step[name].get<std::string>();
}

// Only JSON true and false count; 0, 1 and "true" are refused.
bool Flag(const json& step, const char* name, bool fallback) {
  if (!step.contains(name)) return fallback;
  if (!step[name].is_boolean()) Fail(name, "must be true or false");
  return step[name].get<bool>();
}

CallText ParseCall(const std::string& text) {
  size_t dot = text.find('.');
  // The bracket is searched for after the first dot, so one standing before the dot is not taken
  // as the start of the arguments. An empty text has no dot, and the test below stops there before
  // reaching back().
  size_t open = text.find('(', dot == std::string::npos ? 0 : dot);
  if (dot == std::string::npos || open == std::string::npos || text.back() != ')')
    throw ScenarioError("call '" + text + "' is not of the form Type.Operation(argument)");
  CallText call;
  call.target = text.substr(0, dot);
  call.operation = text.substr(dot + 1, open - dot - 1);
  // The 2 stands for the two brackets. In A.B(x), open is 3 and the size 6, so one character is
  // taken. The last character is ')' and differs from the one at open, so the length cannot drop
  // below zero.
  call.argument = text.substr(open + 1, text.size() - open - 2);
  if (call.argument.size() >= 2 && call.argument.front() == '"' && call.argument.back() == '"')
    call.argument = call.argument.substr(1, call.argument.size() - 2);
  // Split at commas outside quotes; a quoted argument keeps its commas and spaces.
  const std::string inside = text.substr(open + 1, text.size() - open - 2);
  // Blanks go first and quotes second, so blanks inside the quotes survive.
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
  };
  // Empty or blank brackets mean no arguments, rather than one empty argument.
  if (inside.find_first_not_of(" \t") != std::string::npos) {
    bool quoted = false;
    size_t from = 0;
    // Runs one past the end so that the last piece is stored too. For "a, b", 3 the comma inside
    // the quotes is passed over and the list becomes a, b and 3, two entries.
    for (size_t i = 0; i <= inside.size(); ++i) {
      if (i < inside.size() && inside[i] == '"') quoted = !quoted;
      if (i == inside.size() || (inside[i] == ',' && !quoted)) {
        call.arguments.push_back(trimmed(std::string_view(inside).substr(from, i - from)));
        from = i + 1;
      }
    }
  }
  return call;
}

// Expects a step that ValidateStep accepted, which rules out "argument" and "arguments" together.
// Texts are taken as they are, since dump() would put quotes around them; numbers become their
// JSON text, so 0.5 gives "0.5".
std::vector<std::string> CallArguments(const json& step) {
  if (step.contains("call")) return ParseCall(Text(step, "call")).arguments;
  auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  std::vector<std::string> out;
  if (step.contains("arguments"))
    for (const json& a : step["arguments"]) out.push_back(text(a));
  if (step.contains("argument")) out.push_back(text(step["argument"]));
  return out;
}

// Throws on the first problem and returns normally for a good step. Fields that a step kind does
// not know are not reported. A new kind needs a branch here, or it ends in the "unknown step"
// error.
void ValidateStep(const json& step) {
  if (!step.is_object() || !step.contains("do") || !step["do"].is_string())
    throw ScenarioError("each step is an object with a \"do\" text");
  std::string what = step["do"].get<std::string>();
  if (what == "start") return CheckStart(step);
  if (what == "store") return CheckStore(step);
  if (what == "advance") return CheckDuration(step);
  if (what == "call") return CheckCall(step);
  if (what == "dump") return;
  if (what == "screenshot") {
    if (Text(step, "file").empty()) Fail("file", "must name a PNG file");
    return;
  }
  if (what == "expect") return CheckExpect(step);
  if (what == "inputs") return CheckInputs(step);
  if (what == "wait") {
    Text(step, "until");
    // Only presence is tested, so the value may be of any JSON type.
    if (!step.contains("equals")) Fail("equals", "is required");
    Number(step, "timeout", 10.0, 1e-3, 600.0);
    return;
  }
  if (what == "button") {
    Text(step, "name");
    return;
  }
  if (what == "press" || what == "release") {
    Text(step, "key");
    return;
  }
  if (what == "hold") {
    Text(step, "key");
    return CheckDuration(step);
  }
  if (what == "drive") {
    Number(step, "throttle", 0);
    Number(step, "steer", 0);
    Flag(step, "handbrake", false);
    return CheckDuration(step);
  }
  if (what == "teleport") {
    if (!step.contains("position")) Fail("position", "must be [x, y, z]");
    CheckVector(step, "position");
    Number(step, "heading", 0);
    return;
  }
  if (what == "velocity") {
    CheckVector(step, "value");
    Number(step, "speed", 0);
    return;
  }
  if (what == "ram") {
    // A name, "nearest", or an id (the vehicle's index in the dump).
    if (step.contains("vehicle") && !step["vehicle"].is_string())
      WholeNumber(step, "vehicle", 0, 0, std::numeric_limits<int32_t>::max());
    Number(step, "speed", 20);
    Number(step, "distance", 10);
    return;
  }
  throw ScenarioError("unknown step '" + what + "'");
}

}  // namespace scenario

// Problems with the text are reported through error instead of being thrown. Callers should look
// at ok before using steps, because steps accepted ahead of a bad one stay in the list.
ScenarioScript ParseScenario(std::string_view text) {
  ScenarioScript script;
  if (text.size() > kScenarioMaxBytes) {
    script.error = "larger than " + std::to_string(kScenarioMaxBytes) + " bytes";
    return script;
  }
  // Must stay ahead of the parse, and after the size test, which bounds the text scanned here.
  if (NestingDepth(text) > kScenarioMaxDepth) {
    script.error = "nested deeper than " + std::to_string(kScenarioMaxDepth) + " levels";
    return script;
  }
  // With false as the third argument the parser returns a discarded value on bad input instead of
  // throwing.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    script.error = "not valid JSON";
    return script;
  }
  // Accepts a bare list or an object holding "steps". An object without it is moved over whole and
  // then refused by the array test. An empty list is valid and gives a scenario with no steps.
  json steps = root.is_object() && root.contains("steps") ? std::move(root["steps"]) : std::move(root);
  if (!steps.is_array()) {
    script.error = "the scenario must be a list of steps or an object with \"steps\"";
    return script;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    try {
      scenario::ValidateStep(steps[i]);
    } catch (const std::exception& e) {
      // Steps are counted from 1, so a bad second step reads: step 2 (jump): unknown step 'jump'.
      // OneLine is applied to the whole message because names and values from the scenario may
      // contain line breaks.
      script.error = scenario::OneLine("step " + std::to_string(i + 1) + " (" + scenario::Describe(steps[i]) +
                                       "): " + e.what());
      return script;
    }
    // Moved only after validation, since the error text above still reads the step.
    script.steps.push_back(std::move(steps[i]));
  }
  script.ok = true;
  return script;
}

}  // namespace pc

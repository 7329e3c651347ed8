#include "app/ScenarioDump.h"

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

using nlohmann::json;

namespace {

json StoreSection() {
  json store = json::object();
  for (const StoreEntry& e : KeyValueStore::Default().Keys()) {
    switch (e.type) {
      case StoreValueType::Int: store[e.key] = e.intValue; break;
      case StoreValueType::Float: store[e.key] = e.floatValue; break;
      case StoreValueType::String: store[e.key] = e.stringValue; break;
    }
  }
  return store;
}

}  // namespace

json BuildDump(Runtime& runtime) {
  json out;
  out["frame"] = Time::frameCount();
  out["time"] = Time::time();
  out["activeScene"] = runtime.scenes().activeSceneName();
  out["timeScale"] = Time::timeScale();
  out["store"] = StoreSection();
  return out;
}

}  // namespace pc

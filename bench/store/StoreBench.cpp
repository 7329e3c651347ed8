#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace {

namespace fs = std::filesystem;

class TempStore {
 public:
  TempStore() {
    std::string pattern = (fs::temp_directory_path() / "pc-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mFolder = pattern;
    mStore.Open(mFolder / pc::KeyValueStore::kDefaultFileName);
  }
  ~TempStore() {
    mStore.Close();
    std::error_code ec;
    fs::remove_all(mFolder, ec);
  }
  pc::KeyValueStore& Store() { return mStore; }

 private:
  fs::path mFolder;
  pc::KeyValueStore mStore;
};

// The game's own keys plus the promotion slots: a store the size a player's would be.
std::vector<std::string> GameKeys() {
  std::vector<std::string> keys = {"PlayerNo",           "Cash",     "Sound",
                                   "TotalVideosWatched", "AdForCar", "AdForFuel"};
  for (int n = 2; n <= 12; ++n) keys.push_back("buyCar" + std::to_string(n));
  for (int n = 0; n < 16; ++n) keys.push_back("IAS_ADSlot_" + std::to_string(n));
  return keys;
}

// One million GetInt calls of keys that are stored, cycling through the game's keys.
void BM_GetIntExisting(benchmark::State& state) {
  TempStore temp;
  std::vector<std::string> keys = GameKeys();
  for (size_t i = 0; i < keys.size(); ++i) temp.Store().SetInt(keys[i], static_cast<int32_t>(i));
  size_t next = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += temp.Store().GetInt(keys[next], -1);
    if (++next == keys.size()) next = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIntExisting)->Iterations(1'000'000)->Unit(benchmark::kNanosecond);

void BM_GetFloatExisting(benchmark::State& state) {
  TempStore temp;
  temp.Store().SetFloat("HighJump", 12.6f);
  temp.Store().SetFloat("BigAir", 30.5f);
  const std::string keys[] = {"HighJump", "BigAir"};
  size_t next = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    sum += temp.Store().GetFloat(keys[next], 0.0f);
    next ^= 1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFloatExisting)->Iterations(1'000'000)->Unit(benchmark::kNanosecond);

// Durable writes: each one is a commit synced to disk before it returns.
void BM_SetIntDurable(benchmark::State& state) {
  TempStore temp;
  int32_t cash = 100;
  for (auto _ : state) temp.Store().SetInt("Cash", cash += 50);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntDurable)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_SetFloatDurable(benchmark::State& state) {
  TempStore temp;
  float best = 0.0f;
  for (auto _ : state) temp.Store().SetFloat("HighJump", best += 0.2f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFloatDurable)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// Writes to the in-memory store (tests, or a data folder that could not be opened).
void BM_SetIntInMemory(benchmark::State& state) {
  pc::KeyValueStore store;
  int32_t cash = 100;
  for (auto _ : state) store.SetInt("Cash", cash += 50);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntInMemory)->Unit(benchmark::kNanosecond);

// Start-up: opening a store that holds the game's keys.
void BM_OpenGameStore(benchmark::State& state) {
  TempStore temp;
  for (const std::string& key : GameKeys()) temp.Store().SetInt(key, 1);
  fs::path path = temp.Store().Path();
  pc::KeyValueStore store;
  for (auto _ : state) {
    store.Open(path);
    store.Close();
  }
}
BENCHMARK(BM_OpenGameStore)->Unit(benchmark::kMicrosecond);

}  // namespace

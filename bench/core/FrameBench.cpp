#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"

namespace pc {
namespace {

// Three components of the kinds a scene is full of: one that moves its node
// every frame, one with a physics-step hook, one that only reacts to events.
struct Mover : Component {
  float speed = 1.0f;
  void Update() override { node().Translate(Vector3::forward() * (speed * Time::deltaTime())); }
};
struct Stepper : Component {
  float accumulated = 0.0f;
  void FixedUpdate() override { accumulated += Time::fixedDeltaTime(); }
  void LateUpdate() override { benchmark::DoNotOptimize(accumulated); }
};
struct Listener : Component {
  int hits = 0;
  void OnBecameVisible() override { ++hits; }
};

void BM_FrameWith1000ObjectsOfThreeComponents(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  Runtime runtime;
  runtime.scenes().Register("Bench", [](Scene& scene) {
    for (int i = 0; i < 1000; ++i) {
      SceneObject& o = scene.CreateObject("obj" + std::to_string(i));
      o.node().SetPosition({float(i % 40) * 3.0f, 0.0f, float(i / 40) * 3.0f});
      o.AddComponent<Mover>().speed = float(i % 7);
      o.AddComponent<Stepper>();
      o.AddComponent<Listener>();
    }
  });
  runtime.scenes().LoadSceneImmediate("Bench");
  runtime.Step(0.02f);
  for (auto _ : state) runtime.Step(0.02f);
  state.SetItemsProcessed(state.iterations() * 3000);
  Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_FrameWith1000ObjectsOfThreeComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pc

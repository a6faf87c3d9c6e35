// Rays against a world of scenery: every character's ground probe in a frame (1100
// of them, as in the busy world) and a tap's ray across the world, with the ground
// box and `range(0)` more colliders scattered over 600 m, in groups under turned
// and scaled parents as the prefabs build them.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/collider.h"

namespace {

using namespace meridian;

constexpr int kProbes = 1100;
constexpr float kReach = 300.0f;

void buildScenery(int colliders) {
  Log::setConsoleEnabled(false);
  Engine::reset();
  auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
  ground.center = {0.0f, -0.5f, 0.0f};
  ground.size = {2000.0f, 1.0f, 2000.0f};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> around(-kReach, kReach), unit(0.0f, 1.0f);
  ObjectRef group;
  for (int i = 0; i < colliders; ++i) {
    if (i % 10 == 0) {
      group = GameObject::create("Group" + std::to_string(i / 10));
      group->transform().setPosition({around(rng), 0.0f, around(rng)});
      group->transform().setEulerAngles({0.0f, 360.0f * unit(rng), 0.0f});
      group->transform().setLocalScale({1.0f + unit(rng), 1.0f, 1.0f + unit(rng)});
    }
    ObjectRef thing = GameObject::create("Thing" + std::to_string(i));
    thing->transform().setParent(&group->transform(), false);
    thing->transform().setLocalPosition({10.0f * unit(rng), 0.0f, 10.0f * unit(rng)});
    thing->transform().setLocalEulerAngles({0.0f, 90.0f * unit(rng), 0.0f});
    if (i % 2 == 0) {
      auto& box = thing->addComponent<BoxCollider>();
      box.center = {0.0f, 1.0f, 0.0f};
      box.size = {1.0f + 3.0f * unit(rng), 2.0f, 1.0f + 3.0f * unit(rng)};
    } else {
      thing->addComponent<SphereCollider>().radius = 0.5f + unit(rng);
    }
  }
}

void GroundProbes(benchmark::State& state) {
  buildScenery(static_cast<int>(state.range(0)));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> around(-kReach, kReach);
  std::vector<glm::vec3> from;
  for (int i = 0; i < kProbes; ++i) from.push_back({around(rng), 50.0f, around(rng)});
  float sum = 0.0f;
  for (auto _ : state) {
    for (const glm::vec3& p : from) sum += Physics::groundBelow(p).value_or(0.0f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kProbes);
  Engine::reset();
}

void TapRay(benchmark::State& state) {
  buildScenery(static_cast<int>(state.range(0)));
  const Ray ray{{-kReach, 80.0f, -kReach}, {1.0f, -0.2f, 1.0f}};
  std::size_t hits = 0;
  for (auto _ : state) hits += Physics::raycastAll(ray).size();
  benchmark::DoNotOptimize(hits);
  Engine::reset();
}

}  // namespace

BENCHMARK(GroundProbes)->Arg(0)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(TapRay)->Arg(0)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

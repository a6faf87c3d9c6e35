// The main thread's cost of one game frame in a busy world: 1000 monsters and 100
// players known, reports for a tenth of them handled in the frame, and every
// smoother and marker stepping. Reported as a share of the 66.7 ms frame at 15 fps,
// and as the median and 99th percentile of the frames, since a frame that runs late
// is what a person sees.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "assets/asset_builders.h"
#include "busy_world.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/physics/collider.h"

namespace {

using namespace meridian;

constexpr double kFrame = 1.0 / 15.0;
constexpr double kReach = 300.0;

void WorldFrame(benchmark::State& state) {
  const int monsters = static_cast<int>(state.range(0));
  const int players = static_cast<int>(state.range(1));
  Log::setConsoleEnabled(false);
  Engine::reset();
  assets::registerWorldPrefabs();
  SceneManager::registerScene(assets::kEncounter, [] {});
  SceneManager::loadScene(assets::kEncounter);
  ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  // Ground to stand on.
  auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
  ground.center = {0.0f, -0.5f, 0.0f};
  ground.size = {2000.0f, 1.0f, 2000.0f};

  bench::BusyWorld world(players, monsters, kReach);
  world.populate(logic);
  Engine::step(kFrame);

  // Every frame a tenth of the world reports; over ten frames everyone does.
  double seconds = 0.0;
  std::vector<double> frames;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    world.reportsOfOneFrame(logic);
    Engine::step(kFrame);
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += frame;
    frames.push_back(frame);
  }
  state.counters["frame_share_percent"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kFrame;
  if (!frames.empty()) {
    auto quantileMs = [&](double q) {
      const auto at = static_cast<std::size_t>(q * static_cast<double>(frames.size() - 1));
      std::nth_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(at), frames.end());
      return 1000.0 * frames[at];
    };
    state.counters["frame_median_ms"] = quantileMs(0.5);
    state.counters["frame_p99_ms"] = quantileMs(0.99);
  }
  state.counters["objects"] = static_cast<double>(Engine::objectCount());
  Engine::reset();
}

}  // namespace

BENCHMARK(WorldFrame)->Args({1000, 100})->Args({100, 10})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

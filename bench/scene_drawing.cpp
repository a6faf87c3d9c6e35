// The desktop view's cost in a busy world under Mesa's software renderer (llvmpipe):
// monster markers made by the game's own "Prefabs/MonsterIcon" from their MONSTERLONG
// reports, a tenth of them reporting each frame as in the world frame benchmark,
// drawn from where the map camera stands (200 m from the point it looks at, 80
// degrees down, 20 degrees of view) into an offscreen framebuffer of 1280 x 720,
// against the same world's headless frame. Times are shares of the 66.7 ms frame
// at 15 fps; a draw is timed to glFinish, so the software renderer's work is in it.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "assets/asset_builders.h"
#include "busy_world.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "platform/drawing/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/gl/offscreen_context.h"
#include "platform/gl/scene_renderer.h"
#include "platform/physics/collider.h"
#include "platform/terrain/terrain.h"

namespace {

// Allocations of our own code (operator new) while a draw runs: none once the scene
// is steady. Mesa allocates with malloc and is not counted.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t bytes) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}
// Out of line, so that the compiler does not take the pairs for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace meridian;

constexpr double kFrame = 1.0 / 15.0;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// A chunk as the terrain generator makes them: 1146 m a side, 20000 m full height.
constexpr float kChunkSize = 1146.0f;
constexpr int kChunkSamples = 129;

void placeMapCamera() {
  ObjectRef object = GameObject::create("Main Camera");
  object->setTag(Camera::kMainCameraTag);
  const float tilt = glm::radians(80.0f);
  object->transform().setPosition({0.0f, 200.0f * std::sin(tilt), -200.0f * std::cos(tilt)});
  object->transform().lookAt({0.0f, 0.0f, 0.0f});
  object->addComponent<Camera>().fieldOfView = 20.0f;
}

// Rolling ground up to some 60 m high with its blend map from slope and height, in
// the chunks' own layout around the origin.
void buildTerrain(int chunksEachWay) {
  for (int i = -chunksEachWay / 2; i <= chunksEachWay / 2; ++i) {
    for (int j = -chunksEachWay / 2; j <= chunksEachWay / 2; ++j) {
      auto data = std::make_shared<TerrainData>();
      data->setHeightmapResolution(kChunkSamples);
      data->setAlphamapResolution(kChunkSamples - 1);
      data->setSize({kChunkSize, 20000.0f, kChunkSize});
      data->setTerrainLayers({{"TerrainRock"}, {"TerrainMeadow"}, {"TerrainLowland"}});
      data->refreshPrototypes();
      Grid<float> heights(kChunkSamples);
      AlphaMap blend(kChunkSamples - 1, kChunkSamples - 1, 3);
      for (int r = 0; r < kChunkSamples; ++r) {
        for (int c = 0; c < kChunkSamples; ++c) {
          const float x = (static_cast<float>(i) + static_cast<float>(c) / (kChunkSamples - 1)) * kChunkSize;
          const float z = (static_cast<float>(j) + static_cast<float>(r) / (kChunkSamples - 1)) * kChunkSize;
          heights(r, c) =
              (30.0f + 20.0f * std::sin(x / 90.0f) * std::cos(z / 70.0f) + 10.0f * std::sin(z / 23.0f)) / 20000.0f;
          if (r + 1 < kChunkSamples && c + 1 < kChunkSamples) {
            const float steep = std::abs(std::cos(x / 90.0f)) * 0.6f;
            const float low = heights(r, c) * 20000.0f < 30.0f ? 1.0f : 0.0f;
            blend(r, c, 0) = steep;
            blend(r, c, 1) = (1.0f - steep) * (1.0f - low);
            blend(r, c, 2) = (1.0f - steep) * low;
          }
        }
      }
      data->setHeights(0, 0, heights);
      data->setAlphamaps(0, 0, blend);
      ObjectRef chunk = Terrain::createTerrainGameObject(data);
      chunk->transform().setPosition({static_cast<float>(i) * kChunkSize, 0.0f, static_cast<float>(j) * kChunkSize});
    }
  }
}

// Arguments: monsters; metres around the origin they are spread over (the square
// the camera sees is about 125 by 75 m); terrain chunks each way (0: the grid);
// 1 to draw the view, 0 for the headless frame alone.
void SceneFrame(benchmark::State& state) {
  const int monsters = static_cast<int>(state.range(0));
  const double reach = static_cast<double>(state.range(1));
  const int chunks = static_cast<int>(state.range(2));
  const bool view = state.range(3) != 0;
  std::unique_ptr<gl::OffscreenContext> context;
  try {
    context = std::make_unique<gl::OffscreenContext>(kWidth, kHeight);
  } catch (const gl::OffscreenContextError& e) {
    state.SkipWithError(e.what());
    return;
  }
  Log::setConsoleEnabled(false);
  Engine::reset();
  Screen::setSize(kWidth, kHeight);
  assets::registerWorldPrefabs();
  SceneManager::registerScene(assets::kEncounter, [] {});
  SceneManager::loadScene(assets::kEncounter);
  ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  if (chunks > 0) {
    buildTerrain(chunks);
  } else {
    auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
    ground.center = {0.0f, -0.5f, 0.0f};
    ground.size = {2000.0f, 1.0f, 2000.0f};
  }
  placeMapCamera();

  // The player among them, so that the markers take their colours and names.
  bench::BusyWorld world(1, monsters, reach);
  world.populate(logic);
  Engine::step(kFrame);
  auto renderer = std::make_unique<gl::SceneRenderer>();
  renderer->draw(kWidth, kHeight);
  glFinish();

  double logicSeconds = 0.0, drawSeconds = 0.0;
  allocations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world.reportsOfOneFrame(logic);
    Engine::step(kFrame);
    const auto stepped = std::chrono::steady_clock::now();
    if (view) {
      countingAllocations = true;
      renderer->draw(kWidth, kHeight);
      countingAllocations = false;
      glFinish();
    }
    const auto drawn = std::chrono::steady_clock::now();
    logicSeconds += std::chrono::duration<double>(stepped - start).count();
    drawSeconds += std::chrono::duration<double>(drawn - stepped).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["logic_ms"] = 1000.0 * logicSeconds / frames;
  state.counters["draw_ms"] = 1000.0 * drawSeconds / frames;
  state.counters["frame_share_percent"] = 100.0 * (logicSeconds + drawSeconds) / frames / kFrame;
  if (view) {
    const gl::SceneStats& stats = renderer->stats();
    state.counters["meshes_drawn"] = stats.meshInstances;
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["labels"] = static_cast<double>(renderer->labels().size());
    state.counters["allocations_per_draw"] = static_cast<double>(allocations.load()) / frames;
  }
  renderer.reset();
  Engine::reset();
}

}  // namespace

BENCHMARK(SceneFrame)
    ->ArgNames({"monsters", "reach", "chunks", "view"})
    ->Args({1000, 60, 0, 0})
    ->Args({1000, 60, 0, 1})
    ->Args({1000, 100, 0, 1})
    ->Args({1000, 60, 3, 0})
    ->Args({1000, 60, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

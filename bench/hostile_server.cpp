// What a misbehaving server can make the client's main thread spend and keep:
// - one INVENTORYLONG naming many stacks among 10000 items, the log going to a file
//   as in the game;
// - the game's frames while effects that never run out keep coming, 15 new ones a
//   frame after 20000 (the median frame, against the 66.7 ms of 15 fps);
// - the heap kept after a flood of records with ids never seen before, fed as fast
//   as the frame loop takes them (225 a second), a second of the engine between
//   batches: monsters, players, and quest stages with 2 KB titles.
// Memory is the allocator's own figure (mallinfo2: bytes in use, mapped blocks
// included), taken before and after, so the process's other memory stays out of it.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assets/client_assets.h"
#include "busy_world.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"

namespace {

using namespace meridian;
namespace proto = meridian::server::protocol;
using Worker = NetworkInterface::ClientSocketThread;

constexpr double kFrame = 1.0 / 15.0;
// The frame loop's budget at 15 fps: 15 messages a frame.
constexpr int kMessagesPerSecond = 225;

// The game scene as the main menu leaves it: location tracking and ClientLogic running.
ClientLogic& gameScene() {
  Log::setConsoleEnabled(false);
  Engine::reset();
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kEncounter);
  GameObject::create("LocationTracking")->addComponent<LocationTracking>();
  ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  Engine::step(kFrame);
  return logic;
}

double heapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// A log file in a folder of its own, as the client writes one.
class LogFile {
 public:
  LogFile() {
    char pattern[] = "/tmp/meridian-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    Log::addFile((folder_ / "client.log").string(), 10u << 20, 3);
  }
  ~LogFile() {
    Log::removeFiles();
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
};

void InventoryLongNamingStacks(benchmark::State& state) {
  const auto items = static_cast<std::int64_t>(state.range(0));
  const auto names = static_cast<std::int64_t>(state.range(1));
  ClientLogic& logic = gameScene();
  const LogFile logFile;
  for (std::int64_t uid = 1; uid <= items; ++uid) {
    logic.handleItemLongData(proto::itemLong({uid, 5, 1, "Herb " + std::to_string(uid), "Consumable", false}));
  }
  proto::Inventory inventory;
  inventory.uid = 5;
  for (std::int64_t i = 0; i < names; ++i) inventory.stacks.push_back(1 + i % items);
  const std::string message = proto::inventoryLong(inventory);
  for (auto _ : state) logic.handleInventoryLongData(message);
  Engine::reset();
}
BENCHMARK(InventoryLongNamingStacks)
    ->Args({10000, 30000})
    ->Args({10000, 300000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string lastingEffect(std::int64_t activeUid) {
  proto::Effect effect;
  effect.characterUid = 1;
  effect.effectUid = 900;
  effect.activeUid = activeUid;
  effect.label = "Curse " + std::to_string(activeUid);
  effect.type = proto::EffectType::CombatDamage;
  effect.duration = 1e30f;
  return proto::effectUpdate(effect);
}

void EffectsThatNeverRunOut(benchmark::State& state) {
  const auto already = static_cast<std::int64_t>(state.range(0));
  ClientLogic& logic = gameScene();
  std::int64_t next = 1;
  while (next <= already) logic.dispatch(lastingEffect(next++));
  Engine::step(kFrame);
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessagesPerSecond / 15; ++i) Worker::ReceiveReQueue(Worker::messageOf(lastingEffect(next++)));
    Engine::step(kFrame);
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  state.counters["median_frame_ms"] = frames[frames.size() / 2];
  state.counters["effects_kept"] = static_cast<double>(ClientLogic::CharacterEffectList.size());
  state.counters["objects"] = static_cast<double>(Engine::objectCount());
  Engine::reset();
}
BENCHMARK(EffectsThatNeverRunOut)->Arg(20000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// Feeds `count` messages made by `message(i)` at the frame loop's pace and reports
// how much heap the client holds afterwards beyond what it held before.
template <class Message>
void flood(benchmark::State& state, Message message) {
  const auto count = static_cast<std::int64_t>(state.range(0));
  for (auto _ : state) {
    ClientLogic& logic = gameScene();
    malloc_trim(0);
    const double before = heapMegabytes();
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < count; ++i) {
      logic.dispatch(message(i));
      if ((i + 1) % kMessagesPerSecond == 0) Engine::step(1.0);
    }
    Engine::step(1.0);
    state.counters["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    malloc_trim(0);
    state.counters["heap_growth_MB"] = heapMegabytes() - before;
    state.counters["monsters_kept"] = static_cast<double>(ClientLogic::ClientMonstersList.size());
    state.counters["players_kept"] = static_cast<double>(ClientLogic::ClientPlayerList.size());
    state.counters["quests_kept"] = static_cast<double>(ClientLogic::ClientQuestList.size());
    state.counters["objects"] = static_cast<double>(Engine::objectCount());
    Engine::reset();
  }
}

void DistinctMonsters(benchmark::State& state) {
  std::mt19937 rng(5);
  flood(state, [&](std::int64_t i) { return proto::monsterLong(bench::monsterAround(2000000000000 + i, rng, 200)); });
}
BENCHMARK(DistinctMonsters)->Arg(80000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void DistinctPlayers(benchmark::State& state) {
  std::mt19937 rng(6);
  flood(state, [&](std::int64_t i) { return proto::playerShort(bench::playerAround(10 + i, rng, 500)); });
}
BENCHMARK(DistinctPlayers)->Arg(97000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void DistinctQuestStages(benchmark::State& state) {
  const std::string title(2048, 'q');
  flood(state, [&](std::int64_t i) {
    proto::QuestStage stage;
    stage.uid = 1 + i;
    stage.title = title;
    stage.description = "Find it";
    stage.locationLat = static_cast<double>(i % 100);
    stage.locationLong = static_cast<double>(i % 77);
    return proto::questDataLong(stage);
  });
}
BENCHMARK(DistinctQuestStages)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

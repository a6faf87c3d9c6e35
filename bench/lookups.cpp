// The lookups the game makes many times a frame: a scene object by name among a busy
// scene's objects (the autoplayer's and selection's widgets, present or not), and a
// character record by UID (every monster's and player's report).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/client_logic.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "world/character_instance.h"

namespace {

using namespace meridian;

// `objects` markers named alike, each with a child, then a few widgets by their own
// names; the finds ask for the first widget, the last, one that is hidden and one that
// does not exist, as the autoplayer asks for screens that are not open.
void GameObjectFind(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  Log::setConsoleEnabled(false);
  Engine::reset();
  for (int i = 0; i < objects; ++i) {
    ObjectRef marker = GameObject::create("MonsterIcon(Clone)");
    GameObject::create("Canvas")->transform().setParent(&marker->transform());
  }
  GameObject::create("InventoryButton");
  GameObject::create("TargetIcon")->setActive(false);
  GameObject::create("LevelUpApply");
  const std::vector<std::string> names = {"InventoryButton", "LevelUpApply", "TargetIcon", "LevelUpScreen"};
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& name : names) found += GameObject::find(name) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
  Engine::reset();
}

// `monsters` records in report order; each lookup asks for a known one, walking the
// list from front to back over the run, and one in twenty for a UID not yet known.
void MonsterLookup(benchmark::State& state) {
  const int monsters = static_cast<int>(state.range(0));
  Log::setConsoleEnabled(false);
  Engine::reset();
  for (int i = 0; i < monsters; ++i) {
    auto m = std::make_shared<MonsterInstance>();
    m->UID = 2000000000000 + i;
    ClientLogic::ClientMonstersList.push_back(m);
  }
  std::int64_t next = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::int64_t uid = next % 20 == 19 ? -next : 2000000000000 + next % monsters;
    found += ClientLogic::getMonsterInstance(uid) ? 1 : 0;
    ++next;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
  Engine::reset();
}

}  // namespace

BENCHMARK(GameObjectFind)->Arg(1000)->Arg(100);
BENCHMARK(MonsterLookup)->Arg(1000)->Arg(100);

BENCHMARK_MAIN();

// What a press of the inventory button costs the main thread: a full inventory of
// five pages sorted by name through the user's collator and a page of 35 slots built,
// then taken down again. And one name comparison on its own.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "assets/asset_builders.h"
#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "items/inventory_panel_controller.h"
#include "items/item_instance.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace {

using namespace meridian;

std::string name(std::mt19937& rng) {
  static const char* const kWords[] = {"Iron", "Écu", "oak", "Elder", "été", "Bread", "zinc", "Ärm", "rope", "Fig"};
  std::uniform_int_distribution<int> pick(0, 9);
  return std::string(kWords[pick(rng)]) + " " + kWords[pick(rng)] + " " + std::to_string(rng() % 100);
}

void OpenFullInventory(benchmark::State& state) {
  Log::setConsoleEnabled(false);
  Engine::reset();
  assets::registerEncounterScreenPrefabs();
  assets::mainCamera();
  assets::buildEncounterScreen();
  Engine::step(1.0 / 15.0);
  auto inventory = std::make_shared<InventoryInstance>();
  inventory->inventoryUID = 1;
  ClientLogic::localPlayerInventoryUID = 1;
  ClientLogic::ClientInventoryList.push_back(inventory);
  std::mt19937 rng(3);
  for (int i = 0; i < InventoryPanelController::kPages * InventoryPanelController::kSlotsPerPage; ++i) {
    auto item = std::make_shared<ItemInstance>();
    item->name = name(rng);
    item->itemCount = i % 4;
    inventory->Inventory.push_back(item);
  }
  InventoryPanelController& panel = *InventoryPanelController::InventoryPanelControllerSingleton;
  for (auto _ : state) {
    panel.changePageSelected(3);
    panel.CloseInventory();
    Engine::step(1.0 / 15.0);
  }
  Engine::reset();
}
BENCHMARK(OpenFullInventory)->Unit(benchmark::kMicrosecond);

void CompareNames(benchmark::State& state) {
  ItemInstance a, b;
  a.name = "Traveller's Bread";
  b.name =
      "Traveller's br\xC3\xA9"
      "ad";
  for (auto _ : state) benchmark::DoNotOptimize(ItemInstance::CompareToByName(a, b));
}
BENCHMARK(CompareNames);

}  // namespace

BENCHMARK_MAIN();

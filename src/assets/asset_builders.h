#pragma once
// The pieces the scenes and prefabs are built from, one file per area of the game
// (world_assets.cpp, encounter_screen_assets.cpp, inventory_assets.cpp,
// ability_assets.cpp, quest_assets.cpp, zone_assets.cpp, terrain_assets.cpp), joined by
// client_assets.cpp.

#include <string>

#include "assets/client_assets.h"
#include "platform/engine/game_object.h"

namespace meridian::assets {

// A new object under parent, keeping the parent's frame.
inline ObjectRef child(const ObjectRef& parent, const std::string& name) {
  ObjectRef object = GameObject::create(name);
  object->transform().setParent(&parent->transform(), false);
  return object;
}

// A new child object carrying one widget (or any component) of type T.
template <class T>
T& widget(const ObjectRef& parent, const std::string& name) {
  return child(parent, name)->addComponent<T>();
}

// The main camera of a scene.
ObjectRef mainCamera();

// World: the character markers, damage text and target marker.
void registerWorldPrefabs();
// World objects of "encounter": the target marker and the encounter input.
void buildWorldObjects(const ObjectRef& camera);

// Quests: the quest marker.
void registerQuestPrefabs();

// The encounter screen: heads-up display, level-up screen, effect icons, map kit.
void registerEncounterScreenPrefabs();
void buildEncounterScreen();
// The map holder with its map view and the camera the map kit steers, once per run.
void buildMapSingletonHandler();

// Zone effects of "encounter".
void buildZoneObjects();

// The inventory panel and its slot resource, and the ability buttons and the flame
// particles; parts of the encounter screen.
void registerInventoryPrefabs();
void buildInventoryPanel(const ObjectRef& screen);
void registerAbilityPrefabs();
void buildAbilityButtons(const ObjectRef& screen);

// Terrain: "Prefabs/TerrainPrefab", and the encounter's "TerrainRoot" that holds the chunks.
void registerTerrainPrefabs();
void buildTerrainObjects();

}  // namespace meridian::assets

// Terrain: the chunk resource "Prefabs/TerrainPrefab" (its textures, material and
// unloading) and the encounter's "TerrainRoot", under which the chunks are built.

#include "assets/asset_builders.h"
#include "platform/engine/resources.h"
#include "terrain/terrain_chunk_update.h"
#include "terrain/terrain_handler.h"
#include "terrain/terrain_settings.h"

namespace meridian::assets {

void registerTerrainPrefabs() {
  Resources::registerPrefab(TerrainHandler::kTerrainPrefab, [](GameObject& root) {
    auto& settings = root.addComponent<TerrainSettings>();
    settings.texture1 = "TerrainRock";
    settings.texture2 = "TerrainMeadow";
    settings.texture3 = "TerrainLowland";
    settings.TerrainMaterial.shader = "Terrain/Blend";
    settings.grassTexture = "TerrainGrass";
    root.addComponent<TerrainChunkUpdate>();
  });
}

void buildTerrainObjects() { GameObject::create(TerrainHandler::kTerrainRoot); }

}  // namespace meridian::assets

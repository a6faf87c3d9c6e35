#include "terrain/terrain_settings.h"

#include "platform/engine/engine.h"

namespace meridian {

std::shared_ptr<DetailPrototype> TerrainSettings::staticGrassPrototype;
TerrainSettings* TerrainSettings::terrainSettingsSingleton = nullptr;

namespace {
[[maybe_unused]] const bool terrainSettingsResetRegistered =
    Engine::addResetHook([] { TerrainSettings::resetClassState(); });
}

void TerrainSettings::resetClassState() {
  // Only the class's share goes: a component that built the description still holds it in
  // grassPrototype.
  staticGrassPrototype.reset();
  terrainSettingsSingleton = nullptr;
}

// Only the component whose call does the building has its own grassPrototype set here; later
// callers' textures have no effect.
std::shared_ptr<DetailPrototype> TerrainSettings::getGrassPrototype() {
  if (staticGrassPrototype) return staticGrassPrototype;
  grassPrototype = std::make_shared<DetailPrototype>();
  DetailPrototype& grass = *grassPrototype;
  grass.bendFactor = 0.5f;
  grass.dryColor = Color::white();
  grass.healthyColor = Color::white();
  grass.maxHeight = 10.0f;
  grass.minHeight = 5.0f;
  grass.maxWidth = 10.0f;
  grass.minWidth = 10.0f;
  grass.noiseSpread = 1.0f;
  grass.prototypeTexture = grassTexture;
  grass.renderMode = DetailRenderMode::Grass;
  grass.usePrototypeMesh = false;
  staticGrassPrototype = grassPrototype;
  return staticGrassPrototype;
}

}  // namespace meridian

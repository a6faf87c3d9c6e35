#include "platform/terrain/terrain.h"

#include "platform/engine/game_object.h"
#include "platform/engine/registry.h"
#include "platform/terrain/terrain_collider.h"

namespace meridian {

Terrain::Terrain() { Registry<Terrain>::add(this); }
Terrain::~Terrain() { Registry<Terrain>::remove(this); }
const std::vector<Terrain*>& Terrain::all() { return Registry<Terrain>::all(); }

ObjectRef Terrain::createTerrainGameObject(std::shared_ptr<TerrainData> data) {
  ObjectRef object = GameObject::create("Terrain");
  object->addComponent<Terrain>().terrainData = data;
  object->addComponent<TerrainCollider>().terrainData = std::move(data);
  return object;
}

void Terrain::flush() {
  if (!terrainData || !terrainData->hasPendingChanges()) return;
  terrainData->clearPendingChanges();
  ++flushedChanges_;
}

float Terrain::sampleHeight(glm::vec3 worldPosition) const {
  const glm::vec3 origin = transform().position();
  if (!terrainData) return origin.y;
  return origin.y + terrainData->interpolatedHeight(worldPosition.x - origin.x, worldPosition.z - origin.z);
}

}  // namespace meridian

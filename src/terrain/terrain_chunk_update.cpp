#include "terrain/terrain_chunk_update.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <iterator>

#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "terrain/terrain_handler.h"

namespace meridian {

void TerrainChunkUpdate::update() {
  const Camera* camera = Camera::main();
  if (!camera) return;
  const float d = glm::distance(transform().position(), camera->transform().position());
  if (!(d > kUnloadDistance)) return;
  auto& chunks = TerrainHandler::storedTerrainChunks;
  GameObject* self = &gameObject();
  auto last = std::find_if(chunks.rbegin(), chunks.rend(), [self](const TerrainHandler::terrainChunkLocData& c) {
    return c.terrainPrefab.get() == self;
  });
  if (last != chunks.rend()) chunks.erase(std::next(last).base());
  GameObject::destroy(gameObject().ref());
}

}  // namespace meridian

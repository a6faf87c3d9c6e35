#pragma once
// Unloads a terrain chunk once the main camera is more than 12000 m from it: its
// record leaves TerrainHandler's registry, so that the place can be built again, and
// the chunk's object goes with everything under it.

#include "platform/engine/component.h"

namespace meridian {

class TerrainChunkUpdate : public Component {
 public:
  static constexpr float kUnloadDistance = 12000.0f;

 protected:
  void update() override;
};

}  // namespace meridian

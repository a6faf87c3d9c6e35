#pragma once
// A terrain's height grid as triangles in the terrain's own space (the origin corner
// at 0, x east, z north, y metres up), lit by normals from the slopes and coloured per
// vertex by the blend map's weights over three layer colours: layer 0 the steep
// ground, 1 the flat high ground, 2 the flat low ground (further layers reuse them in
// turn).

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "platform/engine/color.h"

namespace meridian {
class TerrainData;
}

namespace meridian::gl {

struct TerrainVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;
};

// Replaces the contents of vertices and indices. Each cell is split from its
// south-west to its north-east corner, as the terrain's collider and height sampling are.
void buildTerrainMesh(const TerrainData& data, const std::array<Color, 3>& layerColors,
                      std::vector<TerrainVertex>& vertices, std::vector<std::uint32_t>& indices);

}  // namespace meridian::gl

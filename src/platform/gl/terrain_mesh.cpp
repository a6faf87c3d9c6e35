#include "platform/gl/terrain_mesh.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "platform/terrain/terrain_data.h"

namespace meridian::gl {
namespace {

glm::vec4 blendedColor(const AlphaMap& map, int row, int column, const std::array<Color, 3>& layerColors) {
  glm::vec4 sum(0.0f);
  float total = 0.0f;
  for (int layer = 0; layer < map.layers(); ++layer) {
    // With 0 as the first argument, std::max turns a NaN weight into 0 as well as a negative one.
    const float w = std::max(0.0f, map(row, column, layer));
    const Color& c = layerColors[static_cast<std::size_t>(layer) % layerColors.size()];
    sum += w * glm::vec4(c.r, c.g, c.b, 1.0f);
    total += w;
  }
  if (!(total > 0.0f)) return {layerColors[0].r, layerColors[0].g, layerColors[0].b, 1.0f};
  // Weights need not add up to 1: 0.2 and 0.6 count as 0.25 and 0.75, and alpha stays 1.
  return sum / total;
}

}  // namespace

void buildTerrainMesh(const TerrainData& data, const std::array<Color, 3>& layerColors,
                      std::vector<TerrainVertex>& vertices, std::vector<std::uint32_t>& indices) {
  const int n = data.heightmapResolution();
  const glm::vec3 size = data.size();
  const glm::vec2 cell = data.cellSize();
  const AlphaMap& blend = data.alphamaps();
  vertices.clear();
  indices.clear();
  vertices.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  auto height = [&](int r, int c) { return data.heightAt(std::clamp(r, 0, n - 1), std::clamp(c, 0, n - 1)) * size.y; };
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // Slopes from the neighbours on either side (one side at the edges).
      const int c0 = std::max(c - 1, 0), c1 = std::min(c + 1, n - 1);
      const int r0 = std::max(r - 1, 0), r1 = std::min(r + 1, n - 1);
      const float east = (height(r, c1) - height(r, c0)) / (static_cast<float>(c1 - c0) * cell.x);
      const float north = (height(r1, c) - height(r0, c)) / (static_cast<float>(r1 - r0) * cell.y);
      // The blend map's cell over this sample, by position on the terrain.
      const int br = std::min(blend.rows() - 1, r * blend.rows() / (n - 1));
      const int bc = std::min(blend.columns() - 1, c * blend.columns() / (n - 1));
      vertices.push_back({{static_cast<float>(c) * cell.x, height(r, c), static_cast<float>(r) * cell.y},
                          glm::normalize(glm::vec3(-east, 1.0f, -north)),
                          blend.rows() > 0 && blend.columns() > 0
                              ? blendedColor(blend, br, bc, layerColors)
                              : glm::vec4(layerColors[0].r, layerColors[0].g, layerColors[0].b, 1.0f)});
    }
  }
  indices.reserve(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(n - 1) * 6);
  for (int r = 0; r + 1 < n; ++r) {
    for (int c = 0; c + 1 < n; ++c) {
      const auto sw = static_cast<std::uint32_t>(r * n + c), se = sw + 1;
      const auto nw = static_cast<std::uint32_t>((r + 1) * n + c), ne = nw + 1;
      indices.insert(indices.end(), {sw, ne, se, sw, nw, ne});
    }
  }
}

}  // namespace meridian::gl

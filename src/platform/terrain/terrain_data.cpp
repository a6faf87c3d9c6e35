#include "platform/terrain/terrain_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace meridian {
namespace {

constexpr int kDefaultHeightmapResolution = 33;

void checkBlock(int xBase, int yBase, int width, int height, int columns, int rows, const char* what) {
  if (xBase < 0 || yBase < 0 || width < 0 || height < 0 || xBase > columns - width || yBase > rows - height) {
    throw std::out_of_range(std::string("the block lies outside the terrain's ") + what);
  }
}

}  // namespace

AlphaMap::AlphaMap(int rows, int columns, int layers) : columns_(columns), layers_(layers) {
  if (columns < 0 || layers < 0) throw std::invalid_argument("a blend map cannot have a negative size");
  weights_ = Grid<float>(rows, columns * layers);
}

TerrainData::TerrainData() : heights_(kDefaultHeightmapResolution) { resetAlphamaps(); }

void TerrainData::setSize(glm::vec3 size) {
  if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f))
    throw std::invalid_argument("a terrain's size must be positive");
  size_ = size;
  markChanged();
}

void TerrainData::setHeightmapResolution(int resolution) {
  if (resolution < 2) throw std::invalid_argument("a height grid needs at least 2 samples a side");
  heights_ = Grid<float>(resolution);
  minHeight_ = maxHeight_ = 0.0f;
  markChanged();
}

void TerrainData::setAlphamapResolution(int resolution) {
  if (resolution < 1) throw std::invalid_argument("a blend map needs at least 1 cell a side");
  alphamapResolution_ = resolution;
  resetAlphamaps();
}

void TerrainData::setBaseMapResolution(int resolution) {
  if (resolution < 1) throw std::invalid_argument("a composite texture needs at least 1 pixel a side");
  baseMapResolution_ = resolution;
  markChanged();
}

Grid<float> TerrainData::getHeights(int xBase, int yBase, int width, int height) const {
  checkBlock(xBase, yBase, width, height, heights_.columns(), heights_.rows(), "height grid");
  Grid<float> block(height, width);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) block(r, c) = heights_(yBase + r, xBase + c);
  }
  return block;
}

void TerrainData::setHeights(int xBase, int yBase, const Grid<float>& heights) {
  checkBlock(xBase, yBase, heights.columns(), heights.rows(), heights_.columns(), heights_.rows(), "height grid");
  for (int r = 0; r < heights.rows(); ++r) {
    for (int c = 0; c < heights.columns(); ++c) {
      // Heights beyond the terrain's box are held at its floor or its top.
      heights_(yBase + r, xBase + c) = std::clamp(heights(r, c), 0.0f, 1.0f);
    }
  }
  updateHeightRange();
  markChanged();
}

void TerrainData::updateHeightRange() {
  auto [lo, hi] = std::minmax_element(heights_.values().begin(), heights_.values().end());
  minHeight_ = *lo;
  maxHeight_ = *hi;
}

glm::vec2 TerrainData::cellSize() const {
  const auto cells = static_cast<float>(heights_.rows() - 1);
  return {size_.x / cells, size_.z / cells};
}

float TerrainData::interpolatedHeight(float east, float north) const {
  const int last = heights_.rows() - 1;
  const glm::vec2 cell = cellSize();
  const float gx = std::clamp(east / cell.x, 0.0f, static_cast<float>(last));
  const float gz = std::clamp(north / cell.y, 0.0f, static_cast<float>(last));
  const int c = std::min(static_cast<int>(gx), last - 1);
  const int r = std::min(static_cast<int>(gz), last - 1);
  const float u = gx - static_cast<float>(c), v = gz - static_cast<float>(r);
  const float h00 = heights_(r, c), h01 = heights_(r, c + 1), h10 = heights_(r + 1, c), h11 = heights_(r + 1, c + 1);
  const float h = u >= v ? h00 + u * (h01 - h00) + v * (h11 - h01) : h00 + v * (h10 - h00) + u * (h11 - h10);
  return h * size_.y;
}

void TerrainData::setTerrainLayers(std::vector<TerrainLayer> layers) {
  terrainLayers_ = std::move(layers);
  markChanged();
}

void TerrainData::refreshPrototypes() {
  if (alphamaps_.layers() != std::max<int>(1, static_cast<int>(terrainLayers_.size()))) resetAlphamaps();
  markChanged();
}

void TerrainData::resetAlphamaps() {
  const int layers = std::max<int>(1, static_cast<int>(terrainLayers_.size()));
  alphamaps_ = AlphaMap(alphamapResolution_, alphamapResolution_, layers);
  for (int r = 0; r < alphamapResolution_; ++r) {
    for (int c = 0; c < alphamapResolution_; ++c) alphamaps_(r, c, 0) = 1.0f;
  }
  markChanged();
}

void TerrainData::setAlphamaps(int xBase, int yBase, const AlphaMap& map) {
  checkBlock(xBase, yBase, map.columns(), map.rows(), alphamaps_.columns(), alphamaps_.rows(), "blend map");
  if (map.layers() != alphamaps_.layers()) {
    throw std::invalid_argument("the blend map has " + std::to_string(map.layers()) + " layers, the terrain " +
                                std::to_string(alphamaps_.layers()));
  }
  for (int r = 0; r < map.rows(); ++r) {
    for (int c = 0; c < map.columns(); ++c) {
      for (int l = 0; l < map.layers(); ++l) alphamaps_(yBase + r, xBase + c, l) = map(r, c, l);
    }
  }
  markChanged();
}

}  // namespace meridian

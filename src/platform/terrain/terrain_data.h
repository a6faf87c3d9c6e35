#pragma once
// The description of a piece of terrain: its size, its height grid (heights
// normalised to 0..1 of the full height), its texture layers and the blend map that
// weighs them, and its grass descriptions. Drawing state only: a renderer backend
// would read it after Terrain::flush().
//
// Grids lie on the terrain's own plane: row r runs north (z) and column c east (x)
// from the origin corner, sample (r, c) of the height grid at
// (c * size.x / (resolution - 1), r * size.z / (resolution - 1)).

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/grid.h"

namespace meridian {

// One texture of the ground, by its picture's name.
struct TerrainLayer {
  std::string diffuseTexture;
  // Metres one repetition of the texture covers.
  glm::vec2 tileSize{15.0f, 15.0f};
};

// How a grass or detail description is drawn.
enum class DetailRenderMode { GrassBillboard, VertexLit, Grass };

// A grass or detail description: its picture (or mesh) and the range of its look.
struct DetailPrototype {
  float bendFactor = 0.1f;
  Color dryColor{0.8f, 0.74f, 0.1f, 1.0f};
  Color healthyColor{0.26f, 0.98f, 0.16f, 1.0f};
  float maxHeight = 2.0f;
  float minHeight = 1.0f;
  float maxWidth = 2.0f;
  float minWidth = 1.0f;
  float noiseSpread = 0.1f;
  std::string prototypeTexture;
  bool usePrototypeMesh = false;
  DetailRenderMode renderMode = DetailRenderMode::GrassBillboard;
};

// Weights of the texture layers over the terrain: rows by columns of cells, one
// weight per layer in each.
class AlphaMap {
 public:
  AlphaMap() = default;
  AlphaMap(int rows, int columns, int layers);

  int rows() const { return weights_.rows(); }
  int columns() const { return columns_; }
  int layers() const { return layers_; }
  float& operator()(int row, int column, int layer) { return weights_(row, column * layers_ + layer); }
  float operator()(int row, int column, int layer) const { return weights_(row, column * layers_ + layer); }
  bool operator==(const AlphaMap&) const = default;

 private:
  int columns_ = 0;
  int layers_ = 0;
  // A row holds the layers of one cell after the other.
  Grid<float> weights_;
};

class TerrainData {
 public:
  TerrainData();

  // Metres: x east, y the full height (a normalised height of 1), z north.
  glm::vec3 size() const { return size_; }
  void setSize(glm::vec3 size);

  // Samples a side of the height grid (at least 2); a change resets the heights to 0.
  int heightmapResolution() const { return heights_.rows(); }
  void setHeightmapResolution(int resolution);
  // Cells a side of the blend map (at least 1); a change resets it to the first layer.
  int alphamapResolution() const { return alphamapResolution_; }
  void setAlphamapResolution(int resolution);
  // Pixels a side of the low-detail composite texture drawn from afar.
  int baseMapResolution() const { return baseMapResolution_; }
  void setBaseMapResolution(int resolution);

  // A block of the normalised heights, `height` rows from row yBase and `width`
  // columns from column xBase. Throws std::out_of_range beyond the grid.
  Grid<float> getHeights(int xBase, int yBase, int width, int height) const;
  void setHeights(int xBase, int yBase, const Grid<float>& heights);
  float heightAt(int row, int column) const { return heights_(row, column); }
  // The lowest and highest normalised heights of the grid.
  float minHeight() const { return minHeight_; }
  float maxHeight() const { return maxHeight_; }
  // Metres between neighbouring samples: x east, y north.
  glm::vec2 cellSize() const;
  // Metres above the origin at a point of the terrain's plane (clamped onto it): on
  // the two triangles of each cell, split from its south-west to its north-east corner.
  float interpolatedHeight(float east, float north) const;

  const std::vector<TerrainLayer>& terrainLayers() const { return terrainLayers_; }
  void setTerrainLayers(std::vector<TerrainLayer> layers);
  // Fits the blend map to the layers after a change of them: a map with another
  // number of layers starts again with all weight on the first.
  void refreshPrototypes();
  int alphamapLayers() const { return alphamaps_.layers(); }
  const AlphaMap& alphamaps() const { return alphamaps_; }
  // Writes a block of the blend map from cell (yBase, xBase); its layers must be the
  // terrain's. Throws std::out_of_range beyond the map, std::invalid_argument otherwise.
  void setAlphamaps(int xBase, int yBase, const AlphaMap& map);

  std::vector<DetailPrototype> detailPrototypes;

  // Changes made since the terrain last flushed them to the drawing.
  bool hasPendingChanges() const { return pending_; }
  void clearPendingChanges() { pending_ = false; }
  // Grows with every change of the data, flushed or not: a drawing that keeps its own
  // copy rebuilds it when this differs from the one it was built at.
  std::uint64_t revision() const { return revision_; }

 private:
  void updateHeightRange();
  void resetAlphamaps();
  void markChanged() {
    pending_ = true;
    ++revision_;
  }

  glm::vec3 size_{1000.0f, 600.0f, 1000.0f};
  Grid<float> heights_;
  float minHeight_ = 0.0f;
  float maxHeight_ = 0.0f;
  int alphamapResolution_ = 16;
  int baseMapResolution_ = 256;
  std::vector<TerrainLayer> terrainLayers_;
  AlphaMap alphamaps_;
  bool pending_ = true;
  std::uint64_t revision_ = 0;
};

}  // namespace meridian

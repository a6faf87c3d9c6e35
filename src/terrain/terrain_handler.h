#pragma once
// Builds terrain chunks from the server's height grids: each chunk is an instance of
// "Prefabs/TerrainPrefab" under "TerrainRoot", placed in the local frame at its
// south-west corner, with a terrain object whose heights are the grid resampled to
// 129 samples a side (borders kept exact) and whose three texture layers are blended
// by slope and height. The registry of built chunks is shared with the chunk
// unloading (TerrainChunkUpdate), so that a place is built once while it is loaded.
//
// The component holds no state of its own: all of it is class-wide.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/grid.h"
#include "platform/engine/object_ref.h"
#include "platform/terrain/terrain_data.h"

namespace meridian {

// Heights of a chunk in the server's units, 7000 for the full height of 20000 m:
// rows run north from the southern edge, columns east from the western edge.
using HeightGrid = Grid<std::int16_t>;

class TerrainHandler : public Component {
 public:
  // One built chunk; the four integers are its key.
  struct terrainChunkLocData {
    // Whole degrees of the latitude and longitude, truncated toward zero.
    std::int32_t lat = 0;
    std::int32_t lon = 0;
    // Hundredths of a degree of their fractional parts, truncated toward zero, with
    // the sign of the degrees.
    std::int32_t latoff = 0;
    std::int32_t lonoff = 0;
    // The chunk's instance of "Prefabs/TerrainPrefab"; none until set.
    ObjectRef terrainPrefab;
  };

  // --- class-wide state, main thread only ---
  // Built chunks in the order they were built; TerrainChunkUpdate removes them.
  static std::vector<terrainChunkLocData> storedTerrainChunks;
  // The largest normalised height of any chunk, times 10000. It only grows.
  static float terrainHighPoint;

  static constexpr const char* kTerrainPrefab = "Prefabs/TerrainPrefab";
  static constexpr const char* kTerrainRoot = "TerrainRoot";
  static constexpr const char* kTerrainTag = "Terrain";

  // The terrain object of a chunk: 1146 m a side (chunks are 1100 m apart, so
  // neighbours overlap by 46 m) and 20000 m high.
  static constexpr float kChunkSize = 1146.0f;
  static constexpr float kChunkHeight = 20000.0f;
  static constexpr int kHeightmapResolution = 129;
  static constexpr int kAlphamapResolution = 128;
  static constexpr int kBaseMapResolution = 512;
  static constexpr float kBasemapDistance = 512.0f;
  // Height units of the full height.
  static constexpr float kFullHeightUnits = 7000.0f;
  // Chunks are placed by this fixed scale, whatever the local frame's multiplier.
  static constexpr float kMetresPerDegree = 110000.0f;

  // Builds the chunk whose south-west corner is (lat, lon), degrees, from its height
  // grid, unless a chunk with the same key is built; resampled from the grid's own
  // size. Without a grid, or outside the globe, nothing is built and
  // std::invalid_argument is thrown. Clears NetworkInterface::TerrainPacketInUse.
  void generateTerrain(double lat, double lon, const HeightGrid* grid);

  // The key of the chunk whose corner is (lat, lon).
  static terrainChunkLocData chunkKey(double lat, double lon);
  static bool terrainChunkExists(std::int32_t lat, std::int32_t lon, std::int32_t latoff, std::int32_t lonoff);

  // The input resampled to outSize samples a side, in single precision with the
  // weights of the four surrounding samples, then its border made exact.
  static HeightGrid blerp(const HeightGrid& in, int inSize, int outSize);
  static float blerpDistance(float x1, float y1, float x2, float y2);
  // Writes the input's own border samples into the border of the resampled grid.
  static HeightGrid& fixBlerpedEdges(HeightGrid& out, const HeightGrid& in, int inSize, int outSize);
  // Weights of the three layers from the normalised heights: steep ground on layer
  // 0, flat ground on layer 1 the higher it lies and on layer 2 the lower. Takes one
  // random number per cell.
  static AlphaMap createBlendMap(const Grid<float>& heights, int resolution);

  // The encounter screen's terrain-loading line, when there is one.
  static void setLoadingLine(const std::string& text);

  // Clears NetworkInterface::TerrainPacketInUse when it goes: whatever became of the
  // chunk, its packet is no longer needed.
  struct PacketRelease {
    PacketRelease() = default;
    PacketRelease(const PacketRelease&) = delete;
    PacketRelease& operator=(const PacketRelease&) = delete;
    ~PacketRelease();
  };

  static void resetClassState();

 private:
  static void build(const terrainChunkLocData& key, double lat, double lon, const HeightGrid& grid);
};

}  // namespace meridian

#pragma once
// The ground: a deterministic height function of latitude and longitude, cut into
// square chunks on a 0.01-degree grid of 151 x 151 samples whose borders neighbouring
// chunks share.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/world/geo.h"
#include "server/world/outbox.h"

namespace meridian::server::terrain {

constexpr double kChunkDegrees = 0.01;
constexpr int kSamples = 151;
// The client's terrain holds 7000 units for its full height of 20000 metres.
constexpr double kUnitsPerMetre = 7000.0 / 20000.0;
// The corner reported to the client lies this far inside the chunk: the client keys
// its chunks by truncating hundredths of a degree, and a corner exactly on the grid
// (47.36 is 47.3599999... in binary) would take its southern neighbour's key.
constexpr double kCornerNudgeDegrees = 1e-7;

struct ChunkKey {
  std::int32_t latitudeIndex = 0;   // floor(latitude / 0.01)
  std::int32_t longitudeIndex = 0;  // floor(longitude / 0.01)
  bool operator==(const ChunkKey&) const = default;
};

ChunkKey chunkAt(geo::Point p);
// The chunk and its eight neighbours, the chunk first; longitudes wrap at 180 degrees
// and nothing lies beyond the poles.
std::vector<ChunkKey> chunksAround(ChunkKey key);
// The same chunk or one of its eight neighbours.
bool adjacent(ChunkKey a, ChunkKey b);
// Unique for every chunk of the globe and never 0 (the client takes 0 as a repeat).
std::int32_t chunkId(ChunkKey key);
// The south-west corner, exactly on the grid.
geo::Point corner(ChunkKey key);

// Ground height in metres above the sea.
double heightMetres(geo::Point p);

// The chunk's samples in the client's units, column after column: sample k lies at
// row k % 151 (northwards) and column k / 151 (eastwards).
std::vector<std::int16_t> chunkHeights(ChunkKey key);

// The whole TERRAINCHUNKDATA message of a chunk.
std::string chunkMessage(ChunkKey key);

// The messages of recently sent chunks; players in one place share them, frames and all.
class ChunkCache {
 public:
  explicit ChunkCache(std::size_t capacity = 16) : capacity_(capacity) {}
  const Message& message(ChunkKey key);

 private:
  std::size_t capacity_;
  std::list<std::pair<std::int32_t, Message>> order_;  // most recent first
  std::unordered_map<std::int32_t, std::list<std::pair<std::int32_t, Message>>::iterator> index_;
};

}  // namespace meridian::server::terrain

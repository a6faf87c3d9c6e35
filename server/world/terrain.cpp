#include "server/world/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "server/protocol/messages.h"

namespace meridian::server::terrain {
namespace {

constexpr int kSteps = kSamples - 1;  // sample spacing is a 150th of a chunk

// Every step is reversible, so different inputs never collide. Changing a constant reshapes the
// whole landscape.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// A value in [-1, 1] fixed for each lattice point of one octave.
double lattice(std::int64_t i, std::int64_t j, std::uint64_t octave) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ mix(static_cast<std::uint64_t>(j)) ^
                        (octave * 0xD6E8FEB86659FD93ull));
  // The top 53 bits fit a double exactly; scaling gives [0, 2), and the subtraction shifts that to
  // [-1, 1).
  return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// Maps 0, 0.5 and 1 to themselves with zero slope at both ends, so no crease shows along lattice
// lines.
double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise with smooth interpolation between lattice points `cell` metres apart.
double noise(double x, double y, double cell, std::uint64_t octave) {
  double fx = x / cell, fy = y / cell;
  // Floor rather than truncation keeps the fraction in [0, 1) for negative coordinates: -0.25
  // gives cell -1 and fraction 0.75.
  double ix = std::floor(fx), iy = std::floor(fy);
  double tx = smooth(fx - ix), ty = smooth(fy - iy);
  auto i = static_cast<std::int64_t>(ix), j = static_cast<std::int64_t>(iy);
  double a = lattice(i, j, octave), b = lattice(i + 1, j, octave);
  double c = lattice(i, j + 1, octave), d = lattice(i + 1, j + 1, octave);
  double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

}  // namespace

// Half a chunk south of the equator gives index -1, where truncation would merge it with chunk 0.
ChunkKey chunkAt(geo::Point p) {
  return {static_cast<std::int32_t>(std::floor(p.latitude / kChunkDegrees)),
          static_cast<std::int32_t>(std::floor(p.longitude / kChunkDegrees))};
}

namespace {
constexpr std::int32_t kLongitudeChunks = 36000;
constexpr std::int32_t kPoleIndex = 9000;

// Corrects by one turn at most: 18000 becomes -18000 and -18001 becomes 17999.
std::int32_t wrappedLongitude(std::int32_t index) {
  if (index < -kLongitudeChunks / 2) return index + kLongitudeChunks;
  if (index >= kLongitudeChunks / 2) return index - kLongitudeChunks;
  return index;
}
}  // namespace

// The chunk itself comes first, then its neighbours. Rows beyond a pole are left out, so a chunk
// in row 8999 yields six keys instead of nine.
std::vector<ChunkKey> chunksAround(ChunkKey key) {
  std::vector<ChunkKey> around{key};
  for (std::int32_t dLat = -1; dLat <= 1; ++dLat) {
    for (std::int32_t dLon = -1; dLon <= 1; ++dLon) {
      if (dLat == 0 && dLon == 0) continue;
      const std::int32_t latitude = key.latitudeIndex + dLat;
      if (latitude < -kPoleIndex || latitude >= kPoleIndex) continue;
      around.push_back({latitude, wrappedLongitude(key.longitudeIndex + dLon)});
    }
  }
  return around;
}

bool adjacent(ChunkKey a, ChunkKey b) {
  // Wrapping the difference makes chunks on either side of the 180th meridian neighbours: 17999 -
  // (-18000) = 35999 wraps to -1.
  const std::int32_t dLon = std::abs(wrappedLongitude(a.longitudeIndex - b.longitudeIndex));
  return std::abs(a.latitudeIndex - b.latitudeIndex) <= 1 && dLon <= 1;
}

std::int32_t chunkId(ChunkKey key) {
  // Latitude indices run from -9000 to 9000 and longitude indices from -18000 to 18000.
  constexpr std::int64_t kLongitudes = 36001;
  // The offsets make both indices non-negative and the final 1 keeps ids above zero. The largest,
  // for 9000 and 18000, is 648054001, which fits 32 bits.
  std::int64_t id = (static_cast<std::int64_t>(key.latitudeIndex) + 9000) * kLongitudes +
                    (static_cast<std::int64_t>(key.longitudeIndex) + 18000) + 1;
  return static_cast<std::int32_t>(id);
}

geo::Point corner(ChunkKey key) { return {key.latitudeIndex * kChunkDegrees, key.longitudeIndex * kChunkDegrees}; }

double heightMetres(geo::Point p) {
  double x = p.longitude * geo::kMetresPerDegree, y = p.latitude * geo::kMetresPerDegree;
  // The amplitudes add up to 95.5, so heights stay between 204.5 and 395.5 metres.
  double h = 300.0;
  h += 60.0 * noise(x, y, 2200.0, 1);
  h += 25.0 * noise(x, y, 700.0, 2);
  h += 8.0 * noise(x, y, 240.0, 3);
  h += 2.5 * noise(x, y, 80.0, 4);
  return h;
}

std::vector<std::int16_t> chunkHeights(ChunkKey key) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(kSamples) * kSamples);
  // Samples sit on one global grid, so a border sample is computed from the very same
  // coordinates in both chunks that share it.
  const double step = kChunkDegrees / kSteps;
  // With 150 steps, the last row of chunk 2 is 2 * 150 + 150 = 450, which is also the first row of
  // chunk 3.
  const std::int64_t row0 = static_cast<std::int64_t>(key.latitudeIndex) * kSteps;
  const std::int64_t col0 = static_cast<std::int64_t>(key.longitudeIndex) * kSteps;
  for (int c = 0; c < kSamples; ++c) {
    for (int r = 0; r < kSamples; ++r) {
      geo::Point p{static_cast<double>(row0 + r) * step, static_cast<double>(col0 + c) * step};
      double units = std::round(heightMetres(p) * kUnitsPerMetre);
      // Samples of one longitude lie together, running south to north. The clamp is needed because
      // converting an out-of-range double to int16_t is undefined.
      out[static_cast<std::size_t>(c) * kSamples + static_cast<std::size_t>(r)] =
          static_cast<std::int16_t>(std::clamp(units, -32768.0, 32767.0));
    }
  }
  return out;
}

std::string chunkMessage(ChunkKey key) {
  geo::Point sw = corner(key);
  return protocol::terrainChunkData(chunkId(key), sw.latitude + kCornerNudgeDegrees, sw.longitude + kCornerNudgeDegrees,
                                    chunkHeights(key));
}

// Keeps the most recently used chunk at the front of `order_`. The returned reference lasts only
// until its entry is evicted, so copy the Message to hold it across further calls. The capacity
// must be at least one.
const Message& ChunkCache::message(ChunkKey key) {
  std::int32_t id = chunkId(key);
  if (auto it = index_.find(id); it != index_.end()) {
    // Splicing relinks the node without invalidating iterators, so those held in `index_` stay
    // good.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  order_.emplace_front(id, makeMessage(chunkMessage(key)));
  index_[id] = order_.begin();
  if (order_.size() > capacity_) {
    // The index entry goes first, while the back element still supplies its id.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  return order_.front().second;
}

}  // namespace meridian::server::terrain

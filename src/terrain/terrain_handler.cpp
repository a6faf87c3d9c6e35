#include "terrain/terrain_handler.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>
#include <stdexcept>
#include <vector>

#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/terrain/terrain.h"
#include "screens/encounter_interface_handler.h"
#include "terrain/terrain_settings.h"
#include "wire/text.h"

namespace meridian {

std::vector<TerrainHandler::terrainChunkLocData> TerrainHandler::storedTerrainChunks;
float TerrainHandler::terrainHighPoint = 0.0f;

namespace {

// The initialiser runs for its side effect, registering the reset; nothing reads the bool, hence
// the attribute.
[[maybe_unused]] const bool terrainHandlerResetRegistered =
    Engine::addResetHook([] { TerrainHandler::resetClassState(); });

// An empty reference stands for a missing encounter screen, so callers test the result before
// writing to it.
ComponentRef<Text> loadingLine() {
  EncounterInterfaceHandler* screen = EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  return screen ? screen->DebugTerrainLoading : ComponentRef<Text>{};
}

// Whole degrees and hundredths of the fractional part, both truncated toward zero.
void keyPart(double degrees, std::int32_t& whole, std::int32_t& hundredths) {
  whole = static_cast<std::int32_t>(std::trunc(degrees));
  // fmod keeps the sign of its first argument: -122.75 gives -122 and -75. For -0.25 the whole
  // part is 0 and only the -25 here keeps it apart from 0.25, which gives 0 and 25.
  hundredths = static_cast<std::int32_t>(std::fmod(degrees, 1.0) * 100.0);
}

// Where output index i of the resampling falls, the same for rows and columns: its
// coordinate computed back from outStep, the whole numbers around it, and the input
// sample it starts from.
struct BlerpAxis {
  float at, low, high;
  int sample;
};

// The sample is i * inSize / outSize, truncated. With 151 samples in and 129 out, index 64 comes
// to 74.9 and takes sample 74, while the last index, 128, comes to 149.8 and takes 149, which
// leaves 150 as its neighbour.
BlerpAxis blerpAxis(int i, float outStep, float inStep) {
  const float p = outStep * static_cast<float>(i);
  const float at = p / outStep;
  const int whole = static_cast<int>(at);
  return {at, static_cast<float>(whole), static_cast<float>(whole + 1), static_cast<int>(p / inStep)};
}

}  // namespace

TerrainHandler::PacketRelease::~PacketRelease() { NetworkInterface::TerrainPacketInUse = false; }

// Drops the records and their references; it makes no call to destroy the chunk objects
// themselves.
void TerrainHandler::resetClassState() {
  storedTerrainChunks.clear();
  terrainHighPoint = 0.0f;
}

void TerrainHandler::setLoadingLine(const std::string& text) {
  if (ComponentRef<Text> line = loadingLine()) line->text = text;
}

// Corners within the same hundredth of a degree share a key, so the key stands for a cell of 1100
// m a side at kMetresPerDegree, not for an exact point.
TerrainHandler::terrainChunkLocData TerrainHandler::chunkKey(double lat, double lon) {
  terrainChunkLocData key;
  keyPart(lat, key.lat, key.latoff);
  keyPart(lon, key.lon, key.lonoff);
  return key;
}

bool TerrainHandler::terrainChunkExists(std::int32_t lat, std::int32_t lon, std::int32_t latoff, std::int32_t lonoff) {
  return std::any_of(storedTerrainChunks.begin(), storedTerrainChunks.end(), [&](const terrainChunkLocData& c) {
    return c.lat == lat && c.lon == lon && c.latoff == latoff && c.lonoff == lonoff;
  });
}

void TerrainHandler::generateTerrain(double lat, double lon, const HeightGrid* grid) {
  // Declared before the checks so that its destructor runs on every way out: a throw, the early
  // return for a known key, or a finished build. The flag therefore stays untouched here until
  // build has stopped reading the grid.
  PacketRelease release;
  if (!grid) throw std::invalid_argument("Terrain chunk without a height grid: nothing built");
  if (grid->rows() != grid->columns() || grid->rows() < 2) {
    throw std::invalid_argument("Terrain height grid of " + text::formatInt(grid->rows()) + " by " +
                                text::formatInt(grid->columns()) + " samples: nothing built");
  }
  // Also keeps the key's truncations within their integers.
  if (!(std::abs(lat) <= 90.0) || !(std::abs(lon) <= 180.0)) {
    // The negated comparisons bring NaN here as well, since NaN fails every <= test.
    throw std::invalid_argument("Terrain chunk at " + text::formatDouble(lat) + ", " + text::formatDouble(lon) +
                                " is not on the globe: nothing built");
  }
  terrainChunkLocData key = chunkKey(lat, lon);
  // A chunk that is already recorded is no error: the call ends quietly, and the packet flag is
  // still cleared.
  if (terrainChunkExists(key.lat, key.lon, key.latoff, key.lonoff)) return;
  build(key, lat, lon, *grid);
}

void TerrainHandler::build(const terrainChunkLocData& key, double lat, double lon, const HeightGrid& grid) {
  // The record comes first: a build that stops partway is not tried again at the
  // same place until the chunk is unloaded.
  storedTerrainChunks.push_back(key);
  // An index, unlike a reference to the element, stays usable if the vector reallocates.
  const std::size_t record = storedTerrainChunks.size() - 1;
  Log::info(text::formatInt(static_cast<std::int64_t>(storedTerrainChunks.size())));

  ObjectRef instance = Resources::instantiate(kTerrainPrefab);
  if (!instance) throw std::runtime_error(std::string("No resource \"") + kTerrainPrefab + "\"");
  // TerrainChunkUpdate finds a record by comparing this reference with its own object, so it has
  // to be the prefab instance and not the terrain object created below.
  storedTerrainChunks[record].terrainPrefab = instance;
  ObjectRef root = GameObject::find(kTerrainRoot);
  if (!root) throw std::runtime_error(std::string("No scene object \"") + kTerrainRoot + "\"");
  instance->transform().setParent(&root->transform(), true);
  // Differences in double precision, then single precision times the fixed scale.
  const float x = static_cast<float>(lon - LocationTracking::startingLongitude) * kMetresPerDegree;
  // Floats near 122 degrees are about 0.0000076 apart, which is 0.84 m at this scale, so narrowing
  // before the subtraction would shift chunks visibly. A difference of 0.01 degrees gives 1100 m,
  // for longitude at any latitude too.
  const float z = static_cast<float>(lat - LocationTracking::startingLatitude) * kMetresPerDegree;
  instance->transform().setPosition({x, 0.0f, z});

  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(kHeightmapResolution);
  data->setSize({kChunkSize, kChunkHeight, kChunkSize});
  data->setBaseMapResolution(kBaseMapResolution);
  data->setAlphamapResolution(kAlphamapResolution);
  ObjectRef terrainObject = Terrain::createTerrainGameObject(data);
  terrainObject->transform().setParent(&instance->transform(), true);
  terrainObject->transform().setPosition(instance->transform().position());
  Terrain& terrain = *terrainObject->getComponent<Terrain>();

  Grid<float> heights = data->getHeights(0, 0, kHeightmapResolution, kHeightmapResolution);
  setLoadingLine("Terrain Blerping...");
  const HeightGrid resampled = blerp(grid, grid.rows(), kHeightmapResolution);
  for (int r = 0; r < kHeightmapResolution; ++r) {
    for (int c = 0; c < kHeightmapResolution; ++c) {
      // A sample of 3500 gives 0.5, which is 10000 m at kChunkHeight, and lifts terrainHighPoint
      // to 5000 if it was lower.
      const float height = static_cast<float>(resampled(r, c)) / kFullHeightUnits;
      heights(r, c) = height;
      if (height * 10000.0f > terrainHighPoint) terrainHighPoint = height * 10000.0f;
    }
  }
  setLoadingLine("Terrain Heightmapping...");
  data->setHeights(0, 0, heights);
  setLoadingLine("Terrain Texturing...");
  const AlphaMap blend = createBlendMap(heights, kAlphamapResolution);

  // The settings are read from the prefab instance; the terrain object is a separate child made in
  // code.
  const TerrainSettings* settings = instance->getComponent<TerrainSettings>();
  if (!settings) throw std::runtime_error(std::string("\"") + kTerrainPrefab + "\" has no TerrainSettings");
  // The order fixes the layer numbers: texture1 is layer 0, texture2 layer 1 and texture3 layer 2,
  // matching the third index that createBlendMap writes.
  data->setTerrainLayers({{settings->texture1}, {settings->texture2}, {settings->texture3}});
  data->refreshPrototypes();
  data->setAlphamaps(0, 0, blend);

  terrain.materialType = Terrain::MaterialType::Custom;
  terrain.materialTemplate = settings->TerrainMaterial;
  terrain.reflectionProbes = false;
  terrain.basemapDistance = kBasemapDistance;
  terrain.castShadows = false;
  terrainObject->setTag(kTerrainTag);
  data->refreshPrototypes();
  terrain.flush();
  if (ComponentRef<Text> line = loadingLine()) {
    line->gameObject().setActive(false);
    line->text.clear();
  }
}

float TerrainHandler::blerpDistance(float x1, float y1, float x2, float y2) {
  const float dx = x1 - x2, dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

HeightGrid TerrainHandler::blerp(const HeightGrid& in, int inSize, int outSize) {
  if (inSize < 1 || in.rows() < inSize || in.columns() < inSize) {
    throw std::invalid_argument("the resampling's input is smaller than its stated size");
  }
  // A negative outSize is treated as zero and gives an empty grid, before the divisions below
  // could meet it.
  HeightGrid out(std::max(outSize, 0));
  if (outSize < 1) return out;
  // The neighbour of the last row or column is that row or column itself; the
  // server's 151 samples never need it, a smaller grid does.
  auto next = [inSize](int index) { return std::min(index + 1, inSize - 1); };
  const float outStep = 1.0f / static_cast<float>(outSize);
  const float inStep = 1.0f / static_cast<float>(inSize);
  // Rows and columns fall alike: each index is worked out once.
  std::vector<BlerpAxis> axes;
  axes.reserve(static_cast<std::size_t>(outSize));
  for (int i = 0; i < outSize; ++i) axes.push_back(blerpAxis(i, outStep, inStep));
  for (int i = 0; i < outSize; ++i) {
    const BlerpAxis& row = axes[static_cast<std::size_t>(i)];
    for (int j = 0; j < outSize; ++j) {
      const BlerpAxis& col = axes[static_cast<std::size_t>(j)];
      const float d00 = blerpDistance(row.at, col.at, row.low, col.low);
      const float d10 = blerpDistance(row.at, col.at, row.high, col.low);
      const float d01 = blerpDistance(row.at, col.at, row.low, col.high);
      const float d11 = blerpDistance(row.at, col.at, row.high, col.high);
      const auto s00 = static_cast<float>(in(row.sample, col.sample));
      const auto s10 = static_cast<float>(in(next(row.sample), col.sample));
      const auto s01 = static_cast<float>(in(row.sample, next(col.sample)));
      const auto s11 = static_cast<float>(in(next(row.sample), next(col.sample)));

      // The weights are the distances themselves, normalised.
      const float sum = ((d00 + d10) + d01) + d11;
      const float w00 = d00 / sum, w10 = d10 / sum, w01 = d01 / sum, w11 = d11 / sum;
      // One cell per call is logged as a sample: the Euclidean length of the four weights, then
      // the weights in the order 00, 10, 01, 11. An outSize of 1 has no such cell and logs
      // nothing.
      if (i == 1 && j == 1) {
        const float length = std::sqrt(((w00 * w00 + w10 * w10) + w01 * w01) + w11 * w11);
        Log::info(text::formatFloat(length) + " " + text::formatFloat(w00) + " " + text::formatFloat(w10) + " " +
                  text::formatFloat(w01) + " " + text::formatFloat(w11));
      }
      const float value = ((s00 * w00 + s10 * w10) + s01 * w01) + s11 * w11;
      // The fraction is dropped toward zero, so 10.9 is stored as 10 and -10.9 as -10.
      out(i, j) = static_cast<std::int16_t>(static_cast<std::int32_t>(value));
    }
  }
  fixBlerpedEdges(out, in, inSize, outSize);
  return out;
}

// Uses the same index mapping as blerp, so a border cell takes the sample its row or column
// started from, without averaging. The column pass runs first and the row pass decides the
// corners: with 151 samples in and 129 out, the last corner is in(150, 149), because k(128) is
// 149.
HeightGrid& TerrainHandler::fixBlerpedEdges(HeightGrid& out, const HeightGrid& in, int inSize, int outSize) {
  if (outSize < 1) return out;
  const float outStep = 1.0f / static_cast<float>(outSize);
  const float inStep = 1.0f / static_cast<float>(inSize);
  auto k = [&](int i) { return blerpAxis(i, outStep, inStep).sample; };
  for (int i = 0; i < outSize; ++i) {
    out(i, 0) = in(k(i), 0);
    out(i, outSize - 1) = in(k(i), inSize - 1);
  }
  // The second pass writes the corners again.
  for (int i = 0; i < outSize; ++i) {
    out(0, i) = in(0, k(i));
    out(outSize - 1, i) = in(inSize - 1, k(i));
  }
  return out;
}

// Expects a square height grid, since its row count serves as the side in both directions. The
// heights should already be fractions of the full height.
AlphaMap TerrainHandler::createBlendMap(const Grid<float>& heights, int resolution) {
  AlphaMap map(resolution, resolution, 3);
  const int last = heights.rows() - 1;
  const auto side = static_cast<float>(heights.rows());
  for (int a = 0; a < resolution; ++a) {
    for (int b = 0; b < resolution; ++b) {
      // a picks the column and b the row. With 128 cells over 129 heights, cell 64 comes to 64.5
      // and reads height 64, and cell 127 reads 127, so the last row and column serve only as
      // neighbours.
      const int hx = static_cast<int>((static_cast<float>(a) / static_cast<float>(resolution)) * side);
      const int hy = static_cast<int>((static_cast<float>(b) / static_cast<float>(resolution)) * side);
      const float h = heights(hy, hx);
      const float up = hy >= 1 ? heights(hy - 1, hx) : h;
      const float down = hy < last ? heights(hy + 1, hx) : h;
      const float left = hx >= 1 ? heights(hy, hx - 1) : h;
      const float right = hx < last ? heights(hy, hx + 1) : h;
      // The fixed 0.01 keeps the vector from having zero length on level ground and sets the
      // sensitivity: a height difference of 0.01 along one axis alone tilts the normal by 45
      // degrees.
      const glm::vec3 n = glm::normalize(glm::vec3(up - down, 0.01f, left - right));
      // A normalised vector's y may round a hair past 1, where the arc cosine has no value.
      const float angle = std::acos(std::clamp(glm::dot(n, glm::vec3(0.0f, 1.0f, 0.0f)), -1.0f, 1.0f));
      // Twice the angle in radians reaches 1 at about 28.6 degrees, and from there the cell is
      // wholly layer 0. Level ground still gets up to 0.2 of that layer from the random part.
      const float steep = std::clamp(angle + angle + Random::range(0.0f, 0.2f), 0.0f, 1.0f);
      // The tenth power makes the low layer fade fast: s is 1 at height 0 but only about 0.35 at
      // 0.1, which is 2000 m.
      const float s = std::pow(1.0f - h, 10.0f);
      // The three weights add up to 1 by construction: steep 0.2 and s 0.35 give 0.2, 0.52 and
      // 0.28.
      map(b, a, 0) = steep;
      map(b, a, 1) = (1.0f - steep) * (1.0f - s);
      map(b, a, 2) = (1.0f - steep) * s;
    }
  }
  return map;
}

}  // namespace meridian

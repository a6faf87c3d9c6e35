// "TERRAINCHUNKDATA": a chunk's header lines in the text, its height block in the
// raw bytes of the same packet (NetworkInterface::lastTerrainPacket), which the
// frame loop puts there when it takes the message. The chunk is built, then kept in
// two files: the block in "LastTerrain.dat" in the working directory, the header in
// "LastTerrainMeta.dat" in the documents folder.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/client_logic.h"
#include "net/network_interface.h"
#include "platform/engine/log.h"
#include "screens/encounter_interface_handler.h"
#include "terrain/terrain_handler.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

constexpr std::string_view kMarker = NetworkInterface::kTerrainBlockMarker;
constexpr const char* kBlockFile = "LastTerrain.dat";
constexpr const char* kHeaderFile = "LastTerrainMeta.dat";

// Samples a side for a resolution code; 0 when the code has no grid.
int samplesForCode(std::int32_t code) {
  switch (code) {
    case 1: return 151;
    case 3: return 51;
    default: return 0;
  }
}

// The height block of the packet: L bytes from the block start, read in place (the
// packet stays while its message is handled). Refuses a packet that is not the one of
// this message (its header is the text's, byte for byte), and one that ends before
// the block does.
std::span<const std::uint8_t> heightBlock(const std::string& msg, std::size_t start, std::int32_t length) {
  const std::optional<std::vector<std::uint8_t>>& packet = NetworkInterface::lastTerrainPacket;
  if (!packet || packet->empty()) throw std::runtime_error("Terrain message without its packet: nothing built");
  if (packet->size() < start || std::memcmp(packet->data(), msg.data(), start) != 0) {
    throw std::runtime_error("Terrain packet is not the one of its message: nothing built");
  }
  if (length < 0 || static_cast<std::size_t>(length) > packet->size() - start) {
    throw std::runtime_error("Terrain block of " + text::formatInt(length) + " bytes from byte " +
                             text::formatInt(static_cast<std::int64_t>(start)) + " does not fit a packet of " +
                             text::formatInt(static_cast<std::int64_t>(packet->size())) + ": nothing built");
  }
  return std::span<const std::uint8_t>(*packet).subspan(start, static_cast<std::size_t>(length));
}

// Sample k of the block, a little-endian int16, is row k mod n, column k div n.
HeightGrid gridFromBlock(std::span<const std::uint8_t> block, int n) {
  HeightGrid grid(n);
  std::size_t offset = 0;
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r, offset += 2) {
      grid(r, c) = static_cast<std::int16_t>(static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8));
    }
  }
  return grid;
}

void writeBlock(std::span<const std::uint8_t> block) {
  std::ofstream out(kBlockFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  out.close();
  if (!out) throw std::runtime_error(std::string("Cannot write ") + kBlockFile + " in the working directory");
}

}  // namespace

void ClientLogic::handleTerrainChunkData(const std::string& msg) {
  const TerrainHandler::PacketRelease release;
  EncounterInterfaceHandler* screen = EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  if (!screen) return;  // no game screen yet: the chunk is dropped
  TerrainHandler::setLoadingLine("Terrain Loading...");

  namespace field = wire::terrainchunk;
  const std::vector<std::string> lines = text::splitLines(msg);
  const std::int32_t code = text::parseInt32(text::line(lines, field::resolution));
  const std::int32_t chunkId = text::parseInt32(text::line(lines, field::chunkId));
  if (chunkId == terrainLastGeneratedID) return;  // the last chunk again
  terrainLastGeneratedID = chunkId;
  const double latitude = text::parseDouble(text::line(lines, field::latitude));
  const double longitude = text::parseDouble(text::line(lines, field::longitude));
  const std::int32_t length = text::parseInt32(text::line(lines, field::blockLength));

  const int n = samplesForCode(code);
  // The header is ASCII up to the marker, so its place in the text is its place in the packet.
  const std::size_t marker = msg.find(kMarker);
  if (marker == std::string::npos) {
    throw std::runtime_error("Terrain message without \"" + std::string(kMarker) + "\": nothing built");
  }
  const std::size_t start = marker + kMarker.size();
  Log::info("Terrain generation starting.");
  const std::span<const std::uint8_t> block = heightBlock(msg, start, length);
  std::optional<HeightGrid> grid;
  if (n > 0) {
    const std::size_t needed = 2 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (block.size() < needed) {
      throw std::runtime_error("Terrain block of " + text::formatInt(length) + " bytes is short of the " +
                               text::formatInt(static_cast<std::int64_t>(needed)) + " of its grid: nothing built");
    }
    grid = gridFromBlock(block, n);
  }

  Log::info("Terrain generation called.");
  TerrainHandler().generateTerrain(latitude, longitude, grid ? &*grid : nullptr);

  Log::info("Writing out terrain to file");
  writeBlock(block);
  writeStringToFile(text::formatInt(code) + "\n" + text::formatInt(chunkId) + "\n" + text::formatDouble(latitude) +
                        "\n" + text::formatDouble(longitude),
                    kHeaderFile);
}

}  // namespace meridian

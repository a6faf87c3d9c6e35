// TERRAINCHUNKDATA: the header lines, the repeat test, the grid read column after
// column from little-endian samples, the two files, and every way a message fails.

#include <filesystem>

#include "net/client_socket_thread.h"
#include "platform/physics/physics.h"
#include "server/protocol/messages.h"
#include "terrain_fixture.h"
#include "wire/text.h"
#include "world/character_instance.h"
#include "world/monster_movement_interpolation.h"

namespace meridian::testing {
namespace {

namespace fs = std::filesystem;
using Worker = NetworkInterface::ClientSocketThread;

class TerrainChunkData : public TerrainTest {
 protected:
  // A chunk of the given code and block, its header as the server writes it.
  static std::string message(std::int32_t code, std::int32_t id, double lat, double lon, const std::string& block,
                             std::int64_t length) {
    return "TERRAINCHUNKDATA \n" + text::formatInt(code) + "\n" + text::formatInt(id) + "\n" + text::formatDouble(lat) +
           "\n" + text::formatDouble(lon) + "\n" + text::formatInt(length) + "\nTERRAINDATASTARTS" + block;
  }
  // n x n samples of 100 units, with a few bytes of the block set.
  static std::string block(int n, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    std::string b;
    for (int k = 0; k < n * n; ++k) b += std::string("\x64\x00", 2);
    for (auto [at, value] : bytes) b[at] = static_cast<char>(value);
    return b;
  }

  fs::path metaFile() const { return dir / "LastTerrainMeta.dat"; }
  fs::path blockFile() const { return dir / "LastTerrain.dat"; }
  void expectNothingBuiltAndNoFile() const {
    EXPECT_TRUE(builtTerrains().empty());
    EXPECT_FALSE(fs::exists(blockFile()));
    EXPECT_FALSE(fs::exists(metaFile()));
  }
};

TEST_F(TerrainChunkData, TheGridIsFilledColumnAfterColumnFromLittleEndianSamples) {
  // Bytes 2 and 3 are row 1 of column 0, bytes 302 and 303 row 0 of column 1; the
  // border pass carries both into the terrain (k(1) = 1).
  const std::string heights = block(151, {{2, 0x34}, {3, 0x12}, {302, 0x0D}, {303, 0x05}});
  handle(message(1, 7, 47.25, -122.5, heights, 45602));
  ASSERT_EQ(builtTerrains().size(), 1u);
  const TerrainData& data = *builtTerrains()[0]->terrainData;
  EXPECT_EQ(data.heightAt(1, 0), 4660.0f / 7000.0f) << "0x1234";
  EXPECT_EQ(data.heightAt(0, 1), 1293.0f / 7000.0f) << "0x050D";
  EXPECT_EQ(data.heightAt(0, 0), 100.0f / 7000.0f);
  EXPECT_EQ(logic->terrainLastGeneratedID, 7);
  for (const char* line :
       {"Terrain generation starting.", "Terrain generation called.", "Writing out terrain to file"}) {
    EXPECT_TRUE(log.contains(LogLevel::Info, line)) << line;
  }

  // The block exactly as it came, in the working directory; the header in the
  // documents folder, each line ended.
  EXPECT_EQ(TempDir::read(blockFile()), heights);
  EXPECT_EQ(TempDir::read(metaFile()), "1\n7\n47.25\n-122.5\n");
}

TEST_F(TerrainChunkData, ASmallerGridIsBuiltFromItsOwnSize) {
  // 51 samples a side: bytes 2 and 3 are row 1 of column 0, reached by row 3 of the terrain.
  handle(message(3, 9, 47.5, 8.5, block(51, {{2, 0x10}, {3, 0x02}, {102, 0x20}, {103, 0x01}}), 5202));
  ASSERT_EQ(builtTerrains().size(), 1u);
  const TerrainData& data = *builtTerrains()[0]->terrainData;
  EXPECT_EQ(data.heightAt(3, 0), 0x0210 / 7000.0f);
  EXPECT_EQ(data.heightAt(0, 3), 0x0120 / 7000.0f);
  EXPECT_EQ(TempDir::read(metaFile()), "3\n9\n47.5\n8.5\n");
}

TEST_F(TerrainChunkData, ARepeatOrAFirstIdOfZeroOnlySaysLoading) {
  TerrainHandler::setLoadingLine("");
  handle(message(1, 0, 47.25, 8.5, block(151), 45602));
  EXPECT_EQ(loadingLine(), "Terrain Loading...");
  EXPECT_FALSE(log.contains("Terrain generation starting."));
  expectNothingBuiltAndNoFile();

  handle(message(1, 5, 47.25, 8.5, block(151), 45602));
  ASSERT_EQ(builtTerrains().size(), 1u);
  fs::remove(blockFile());
  log.clear();
  NetworkInterface::TerrainPacketInUse = true;
  // The same id again, even for another place.
  handle(message(1, 5, 40.0, 8.5, block(151), 45602));
  EXPECT_EQ(loadingLine(), "Terrain Loading...");
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse) << "its packet is done with";
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(builtTerrains().size(), 1u);
  EXPECT_FALSE(fs::exists(blockFile()));
}

TEST_F(TerrainChunkData, AnotherCodeReadsNoSamplesAndBuildsNothing) {
  EXPECT_THROW(handle(message(2, 8, 47.25, 8.5, block(10), 200)), std::invalid_argument);
  EXPECT_TRUE(log.contains("Terrain generation called."));
  expectNothingBuiltAndNoFile();
  EXPECT_TRUE(TerrainHandler::storedTerrainChunks.empty()) << "the place can still be built";
  // Its L bytes are still taken from the packet, and must be there.
  EXPECT_THROW(handle(message(2, 9, 47.25, 8.5, block(10), 201)), std::runtime_error);
  EXPECT_EQ(log.count("Terrain generation called."), 1u);
}

TEST_F(TerrainChunkData, PacketsThatCannotHoldTheirBlockBuildNothingAndWriteNoFile) {
  const std::string full = message(1, 11, 47.25, 8.5, block(151), 45602);
  const std::string header = full.substr(0, full.find("TERRAINDATASTARTS") + 17);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> packet;  // none: no packet at all
  } cases[] = {
      {"no packet", full, std::nullopt},
      {"an empty packet", full, std::string()},
      {"a short packet", full, full.substr(0, full.size() - 1)},
      {"a block beyond the end", message(1, 11, 47.25, 8.5, block(151), 45700),
       message(1, 11, 47.25, 8.5, block(151), 45700)},
      {"a negative length", message(1, 11, 47.25, 8.5, block(151), -2), message(1, 11, 47.25, 8.5, block(151), -2)},
      {"a short block", message(1, 11, 47.25, 8.5, block(150), 45000), message(1, 11, 47.25, 8.5, block(150), 45000)},
      {"another message's packet", full, message(1, 12, 47.25, 8.5, block(151), 45602)},
      {"no marker", header.substr(0, header.size() - 17) + "TERRAINDATA" + block(151), std::nullopt},
  };
  for (Case& c : cases) {
    logic->terrainLastGeneratedID = 0;
    if (c.packet) {
      NetworkInterface::lastTerrainPacket = std::vector<std::uint8_t>(c.packet->begin(), c.packet->end());
    } else {
      NetworkInterface::lastTerrainPacket.reset();
    }
    EXPECT_THROW(logic->handleTerrainChunkData(wire::utf8Text(c.text)), std::runtime_error) << c.name;
    EXPECT_FALSE(log.contains("Terrain generation called.")) << c.name;
    expectNothingBuiltAndNoFile();
  }
}

TEST_F(TerrainChunkData, ABadHeaderLineStopsAtItAndAnIdOnceTakenIsARepeat) {
  const std::string good = message(1, 21, 47.25, 8.5, block(151), 45602);
  for (std::size_t bad : {1u, 2u}) {
    std::vector<std::string> lines = text::splitLines(good);
    lines[bad] = "x";
    std::string broken;
    for (std::size_t i = 0; i < lines.size(); ++i) broken += (i ? "\n" : "") + lines[i];
    EXPECT_THROW(handle(broken), text::ParseError) << bad;
    EXPECT_EQ(logic->terrainLastGeneratedID, 0) << "stopped before the id was taken";
  }
  EXPECT_THROW(handle(message(1, 21, 47.25, 8.5, block(151), 45602).substr(0, 30)), text::ParseError);
  EXPECT_EQ(logic->terrainLastGeneratedID, 21);
  handle(good);
  expectNothingBuiltAndNoFile();
}

TEST_F(TerrainChunkData, WithoutTheGameScreenTheMessageIsDropped) {
  GameObject::destroy(GameObject::find(assets::kEncounterScreen));
  step();
  ASSERT_FALSE(EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton());
  NetworkInterface::TerrainPacketInUse = true;
  handle(message(1, 31, 47.25, 8.5, block(151), 45602));
  EXPECT_EQ(logic->terrainLastGeneratedID, 0);
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse) << "a dropped chunk's packet is done with too";
  expectNothingBuiltAndNoFile();
}

TEST_F(TerrainChunkData, WhenTheBlockFileCannotBeWrittenTheChunkStandsAndTheHeaderIsNotWritten) {
  fs::create_directory(blockFile());  // a folder where the file would go
  EXPECT_THROW(handle(message(1, 41, 47.25, 8.5, block(151), 45602)), std::runtime_error);
  EXPECT_EQ(builtTerrains().size(), 1u);
  EXPECT_FALSE(fs::exists(metaFile()));
}

TEST_F(TerrainChunkData, TheFrameLoopHandsTheChunksBytesToItsHandler) {
  // Near the camera, so that the chunk is not unloaded in the frame that builds it.
  LocationTracking::startingLatitude = 47.25;
  LocationTracking::startingLongitude = 8.5;
  const std::string raw = message(1, 51, 47.25, 8.5, block(151, {{2, 0x34}, {3, 0x12}}), 45602);
  Worker::RecieveQueue.Enqueue(Worker::UnzipMessage(wire::gzip(wire::asBytes(raw))));
  step();
  ASSERT_EQ(builtTerrains().size(), 1u);
  EXPECT_EQ(builtTerrains()[0]->terrainData->heightAt(1, 0), 4660.0f / 7000.0f);
  ASSERT_TRUE(NetworkInterface::lastTerrainPacket);
  EXPECT_EQ(*NetworkInterface::lastTerrainPacket, std::vector<std::uint8_t>(raw.begin(), raw.end()));
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse) << "cleared by the build";

  // A chunk's text alone, with the last chunk's bytes still kept, does not build
  // from those: the error is the frame's, and later messages wait for the next frame.
  const std::string other = message(1, 52, 47.5, 8.5, block(151), 45602);
  Worker::RecieveQueue.Enqueue(wire::utf8Text(other));
  Worker::RecieveQueue.Enqueue("PING");
  logic->messagesHandledLastFrame = 14;
  step();
  EXPECT_TRUE(log.contains(LogLevel::Error, "Terrain packet is not the one of its message: nothing built"));
  EXPECT_EQ(builtTerrains().size(), 1u);
  EXPECT_EQ(Worker::RecieveQueue.Count(), 1u);

  // A text that only begins with the keyword comes with its bytes as well, and no
  // handler takes it: the frame loop lets go of them.
  Worker::RecieveQueue.Enqueue(Worker::UnzipMessage(wire::gzip(wire::asBytes("TERRAINCHUNKDATAX 1"))));
  step();
  ASSERT_TRUE(NetworkInterface::lastTerrainPacket);
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse);
}

// Chunks that arrive together are built one a frame; what came after the second
// waits with it, so a monster told of over that chunk is first placed, and first
// probes the ground, once its ground is there. Until then a probe over the waiting
// chunk finds nothing, as before its message came.
TEST_F(TerrainChunkData, OneChunkIsBuiltAFrameAndWhatCameAfterTheNextWaitsWithIt) {
  assets::registerWorldPrefabs();
  LocationTracking::startingLatitude = 47.25;
  LocationTracking::startingLongitude = 8.5;
  auto enqueue = [](const std::string& raw) {
    Worker::RecieveQueue.Enqueue(Worker::UnzipMessage(wire::gzip(wire::asBytes(raw))));
  };
  // Flat ground 100 m high on the first chunk, 200 m on the second, 1100 m south of it.
  enqueue(chunkMessage(61, 47.25, 8.5, samples([](int, int) { return 35; })));
  Worker::RecieveQueue.Enqueue("PING");
  enqueue(chunkMessage(62, 47.24, 8.5, samples([](int, int) { return 70; })));
  server::protocol::MonsterLong wolf;
  wolf.uid = 5;
  wolf.name = "Wolf";
  wolf.state = "idle";
  wolf.latitude = 47.25 - 600.0 / 110000.0;
  wolf.longitude = 8.5 + 500.0 / 110000.0;
  wolf.hp = wolf.maxHp = 40;
  wolf.mp = wolf.maxMp = wolf.sp = wolf.maxSp = 10;
  enqueue(server::protocol::monsterLong(wolf));
  logic->messagesHandledLastFrame = 14;

  step();
  EXPECT_EQ(builtTerrains().size(), 1u);
  EXPECT_EQ(logic->terrainLastGeneratedID, 61);
  EXPECT_EQ(Worker::SendQueue.Count(), 1u) << "the PING before the second chunk is answered in the first frame";
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());
  EXPECT_EQ(Worker::RecieveQueue.Count(), 1u) << "the second chunk is held, the monster's report still queued";
  EXPECT_FALSE(Physics::groundBelow({500.0f, 10000.0f, -600.0f}));
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse);

  step();
  ASSERT_EQ(builtTerrains().size(), 2u);
  EXPECT_EQ(logic->terrainLastGeneratedID, 62);
  ASSERT_EQ(ClientLogic::ClientMonstersList.size(), 1u);
  step();
  const ObjectRef& marker = ClientLogic::ClientMonstersList[0]->attachedObject;
  ASSERT_TRUE(marker);
  // The smoother's first probe found the second chunk's ground (a little under 200 m:
  // the resampling truncates the 70 units to 69).
  const float ground = builtTerrains()[1]->sampleHeight(marker->transform().position());
  EXPECT_GT(ground, 190.0f);
  EXPECT_NEAR(marker->getComponent<MonsterMovementInterpolation>()->latestPosition.y, ground, 0.01f);
  EXPECT_EQ(TempDir::read(metaFile()), "1\n62\n47.24\n8.5\n") << "the files are the last chunk's";

  // Neither a lone chunk nor the messages around it wait.
  enqueue(chunkMessage(63, 47.27, 8.5, samples([](int, int) { return 70; })));
  Worker::RecieveQueue.Enqueue("PING");
  step();
  EXPECT_EQ(builtTerrains().size(), 3u);
  EXPECT_EQ(Worker::RecieveQueue.Count(), 0u);
}

}  // namespace
}  // namespace meridian::testing

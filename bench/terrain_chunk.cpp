// Terrain on the main thread, and what its route costs every other message.
//   ChunkBuild      one chunk of the development server decoded and built: the
//                   handler's work up to the files (target: under 5 ms, a tenth of a
//                   frame at 15 fps)
//   ChunkMessage    the whole handler, its two files included (the header file is
//                   flushed to disk before it replaces the old one)
//   The route's share of an ordinary message, a 200-byte server frame (target: none
//   measurable): the worker's decoding to a text before the route (DecodeText) and
//   with it (DecodeMessage; also for 4 KiB), a receive queue of texts (QueueText) and
//   of messages with the frame loop's look for a packet (QueueMessage), against the
//   whole way of such a frame from its bytes to the frame loop (OrdinaryFrame).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "assets/asset_builders.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "server/world/terrain.h"
#include "settings/settings.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "terrain/terrain_handler.h"

namespace {

using namespace meridian;
using Worker = NetworkInterface::ClientSocketThread;
using Bytes = wire::Bytes;

// The pieces of the game scene a chunk needs, working in a temporary folder.
class TerrainScene {
 public:
  TerrainScene() {
    Engine::reset();
    Settings::current().dataFolder = (dir_ / "Data").string();
    assets::registerTerrainPrefabs();
    assets::mainCamera();
    assets::buildEncounterScreen();
    assets::buildTerrainObjects();
    logic_ = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();
    Engine::step(1.0 / 15.0);
    // Chunks of the server's world around its origin, each with an id of its own.
    for (int i = 0; i < 8; ++i) {
      server::terrain::ChunkKey key{4737 + i, 854};
      std::string raw = server::terrain::chunkMessage(key);
      messages_.push_back({wire::utf8Text(raw), Bytes(raw.begin(), raw.end())});
    }
    LocationTracking::startingLatitude = 47.37;
    LocationTracking::startingLongitude = 8.54;
  }
  ~TerrainScene() { Engine::reset(); }

  // The next chunk's bytes where the frame loop puts them; returns its text.
  const std::string& next() {
    const auto& [text, bytes] = messages_[next_++ % messages_.size()];
    NetworkInterface::lastTerrainPacket = bytes;
    return text;
  }
  ClientLogic& logic() { return *logic_; }
  // Unloads every chunk, so that the next one is built afresh.
  static void unload() {
    for (const auto& chunk : TerrainHandler::storedTerrainChunks) GameObject::destroy(chunk.terrainPrefab);
    TerrainHandler::storedTerrainChunks.clear();
    Engine::step(1.0 / 15.0);
  }
  const HeightGrid& grid() {
    if (grid_.rows() == 0) {
      std::vector<std::int16_t> heights = server::terrain::chunkHeights({4737, 854});
      grid_ = HeightGrid(151);
      for (int c = 0; c < 151; ++c) {
        for (int r = 0; r < 151; ++r) grid_(r, c) = heights[static_cast<std::size_t>(c) * 151 + r];
      }
    }
    return grid_;
  }

 private:
  testing::TempDir dir_;
  testing::WorkingDirectory cwd_{dir_.path()};
  ClientLogic* logic_ = nullptr;
  std::vector<std::pair<std::string, Bytes>> messages_;
  std::size_t next_ = 0;
  HeightGrid grid_;
};

void ChunkBuild(benchmark::State& state) {
  TerrainScene scene;
  const HeightGrid& grid = scene.grid();
  for (auto _ : state) {
    TerrainHandler().generateTerrain(47.3700001, 8.5400001, &grid);
    state.PauseTiming();
    TerrainScene::unload();
    state.ResumeTiming();
  }
}

void ChunkMessage(benchmark::State& state) {
  TerrainScene scene;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& text = scene.next();
    state.ResumeTiming();
    scene.logic().handleTerrainChunkData(text);
    state.PauseTiming();
    TerrainScene::unload();
    state.ResumeTiming();
  }
}

// A server text like a monster's report, 200 bytes unless said otherwise.
std::string ordinaryText(std::size_t size = 200) {
  std::mt19937 random(5);
  std::string text = "MONSTERLONG \n";
  while (text.size() < size) text += std::to_string(random() % 100000000) + "\n";
  text.resize(size);
  return text;
}

void DecodeText(benchmark::State& state) {
  const Bytes payload =
      wire::gzip(wire::asBytes(ordinaryText(static_cast<std::size_t>(state.range(0)))), wire::kWireDeflateLevel);
  for (auto _ : state) benchmark::DoNotOptimize(Worker::Unzip(payload));
}

void DecodeMessage(benchmark::State& state) {
  const Bytes payload =
      wire::gzip(wire::asBytes(ordinaryText(static_cast<std::size_t>(state.range(0)))), wire::kWireDeflateLevel);
  for (auto _ : state) benchmark::DoNotOptimize(Worker::UnzipMessage(payload));
}

void QueueText(benchmark::State& state) {
  ConcurrentQueue<std::string> queue;
  std::string text = ordinaryText();
  for (auto _ : state) {
    queue.Enqueue(std::move(text));
    text = queue.Dequeue();
    benchmark::DoNotOptimize(text.data());
  }
}

void QueueMessage(benchmark::State& state) {
  ConcurrentQueue<NetworkInterface::ReceivedMessage> queue;
  NetworkInterface::ReceivedMessage message(ordinaryText());
  for (auto _ : state) {
    queue.Enqueue(std::move(message));
    message = queue.Dequeue();
    if (message.packet) NetworkInterface::lastTerrainPacket = std::move(message.packet);
    benchmark::DoNotOptimize(message.text.data());
  }
}

void OrdinaryFrame(benchmark::State& state) {
  Engine::reset();
  const Bytes frame = wire::serverFrame(ordinaryText());
  Worker::incomingByteArrayStream = std::make_unique<ConcurrentQueue<Bytes>>();
  Worker worker;
  for (auto _ : state) {
    Worker::incomingByteArrayStream->Enqueue(frame);
    worker.DeliverFrame();
    std::optional<NetworkInterface::ReceivedMessage> message = NetworkInterface::popIncomingMessage();
    if (message->packet) NetworkInterface::lastTerrainPacket = std::move(message->packet);
    benchmark::DoNotOptimize(message->text.data());
  }
  Engine::reset();
}

BENCHMARK(ChunkBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChunkMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeText)->Arg(200)->Arg(4096);
BENCHMARK(DecodeMessage)->Arg(200)->Arg(4096);
BENCHMARK(QueueText);
BENCHMARK(QueueMessage);
BENCHMARK(OrdinaryFrame);

// Collects the median time of each benchmark and the spread of its repetitions,
// nanoseconds.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double ns = run.GetAdjustedRealTime() * multiplier(run.time_unit);
      if (run.aggregate_name == "median") times[name] = ns;
      if (run.aggregate_name == "stddev") spreads[name] = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
  std::map<std::string, double> times;
  std::map<std::string, double> spreads;
};

}  // namespace

int main(int argc, char** argv) {
  Log::setConsoleEnabled(false);  // the reader logs every packet; keep the report readable
  // Interleaved repetitions, so that a busy moment of the shared machine does not fall
  // on one side of a difference only.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=5";
  args.insert(args.begin() + 1, {interleave.data(), repetitions.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto time = [&](const char* name) { return reporter.times[name]; };
  std::printf(
      "\nOne chunk on the main thread, medians: built %.2f ms, whole message with its files %.2f ms "
      "(target: under 5 ms, a tenth of a 15 fps frame)\n",
      time("ChunkBuild") / 1e6, time("ChunkMessage") / 1e6);
  const char* const parts[] = {"DecodeMessage/200", "DecodeText/200", "QueueMessage", "QueueText"};
  const double added = (time(parts[0]) - time(parts[1])) + (time(parts[2]) - time(parts[3]));
  double variance = 0.0;
  for (const char* part : parts) variance += reporter.spreads[part] * reporter.spreads[part];
  std::printf(
      "The route's share of an ordinary 200-byte message: %+.1f ns, give or take %.1f ns (the spread of the "
      "repetitions), of %.1f ns for its whole way (target: none measurable)\n",
      added, std::sqrt(variance), time("OrdinaryFrame"));
  return 0;
}

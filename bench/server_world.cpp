// Costs of the development server's main loops: a second of world time for many
// players, the framing of a typical message, a terrain chunk, and a password hash.

#include <benchmark/benchmark.h>

#include "server/log.h"
#include "server/protocol/frame_writer.h"
#include "server/protocol/messages.h"
#include "server/server_test_support.h"
#include "server/store/password_hash.h"
#include "server/store/store.h"
#include "server/world/terrain.h"
#include "server/world/world.h"
#include "support/temp_dir.h"
#include "wire/framing.h"

namespace {

using namespace meridian;
using namespace meridian::server;

// Frames every message as the network layer does (once, however many sessions it
// goes to), and counts them.
class FramingOutbox : public Outbox {
 public:
  using Outbox::send;
  void send(SessionId, const Message& message) override {
    bytes += message->frame()->size();
    ++messages;
  }
  void close(SessionId, std::string_view) override {}
  std::size_t messages = 0, bytes = 0;
};

// args: players, and whether they stand together (1) or each in an area of their own,
// 2 km from the next (0). One iteration is one second of world time; every message is
// framed as the network layer frames it.
void WorldSecond(benchmark::State& state) {
  log::setConsoleEnabled(false);
  const int players = static_cast<int>(state.range(0));
  const bool together = state.range(1) != 0;
  meridian::testing::TempDir dir;
  store::Store store(dir.path() / "bench.db");
  FramingOutbox outbox;
  World world(store, outbox, WorldSettings{}, 1);
  for (int i = 0; i < players; ++i) {
    std::string name = "p" + std::to_string(i);
    store.createAccount(name, name + "@example.org", "h");
    auto c = store.createCharacter(store.findAccount(name)->id, name, {}, 0);
    auto session = static_cast<SessionId>(i + 1);
    world.enter(session, *c);
    protocol::Location l;
    geo::Point at = together ? geo::offset({47.3769, 8.5417}, i % 20, i / 20)
                             : geo::offset({47.3769, 8.5417}, 2000.0 * (i % 32), 2000.0 * (i / 32));
    l.latitude = at.latitude;
    l.longitude = at.longitude;
    world.location(session, l);
  }
  std::int64_t now = 0;
  world.advance(now += 5000);  // everything spawned
  outbox.messages = outbox.bytes = 0;
  for (auto _ : state) world.advance(now += 1000);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["monsters"] = static_cast<double>(world.monsters().size());
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(outbox.messages) / iterations);
  state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(outbox.bytes) / iterations);
  state.counters["msg/s/player"] = benchmark::Counter(static_cast<double>(outbox.messages) / iterations / players);
  // Seconds of CPU per second of world time, per player: the figure that must stay flat.
  // The time of an iteration over a second is the share of a core the world takes.
  state.counters["us/player"] = benchmark::Counter(static_cast<double>(players) * iterations,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double ticksPerSecond = 1000.0 / static_cast<double>(WorldSettings{}.tickMs);
  state.counters["us/player/tick"] = benchmark::Counter(static_cast<double>(players) * iterations * ticksPerSecond,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["players"] = players;
}
BENCHMARK(WorldSecond)
    ->ArgNames({"players", "together"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    // The machine is shared: the median of three runs of a second or more each.
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A report framed by the wire codec, and by the server's writer of short frames,
// which the world's messages go through; bytes: the frame's size.
void FrameMonsterLong(benchmark::State& state) {
  const protocol::MonsterLong m = server::testing::sampleMonster();
  std::size_t bytes = 0;
  for (auto _ : state) {
    wire::Bytes frame = wire::serverFrame(protocol::monsterLong(m));
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FrameMonsterLong);

void ServerFrameMonsterLong(benchmark::State& state) {
  const protocol::MonsterLong m = server::testing::sampleMonster();
  std::size_t bytes = 0;
  for (auto _ : state) {
    wire::Bytes frame = protocol::serverFrame(protocol::monsterLong(m));
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ServerFrameMonsterLong);

void FormatMonsterLong(benchmark::State& state) {
  const protocol::MonsterLong m = server::testing::sampleMonster();
  for (auto _ : state) benchmark::DoNotOptimize(protocol::monsterLong(m));
}
BENCHMARK(FormatMonsterLong);

void TerrainChunk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(wire::serverFrame(terrain::chunkMessage({4737 + i++, 854})));
}
BENCHMARK(TerrainChunk)->Unit(benchmark::kMillisecond);

void PasswordHash(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store::hashPassword("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", static_cast<int>(state.range(0))));
  }
}
BENCHMARK(PasswordHash)->Arg(600000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

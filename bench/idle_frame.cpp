// A steady frame of an idle client in the world: the whole client in this process,
// logged in against the development server over loopback TLS (both on clocks the
// benchmark moves), standing still among the monsters and on the terrain the server
// sent; then the server's clock stops, so that nothing moves and nothing new comes,
// and each frame is the console's look at the records and the engine's frame. It
// reports the frame's time and the heap allocations the main thread makes in it,
// counted by a replaced global operator new (target: none); once with the caches warm
// from the frame before, once emptied before each frame. Each both with the monsters
// scripts/play spawns (within 100 m: some two dozen) and in a crowd (within 20 m: over a
// hundred), so that the frame's cost per monster and its cost that no monster changes
// can be told apart.
//
//   bench_idle_frame [--allocation-sites]   also prints where the steady frames'
//                                           allocations were made, by their callers

#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/client/client_console.h"
#include "app/client/client_driver.h"
#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "server/net/game_server.h"
#include "settings/settings.h"
#include "support/quick_server_settings.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "terrain/terrain_handler.h"

namespace {

// Counted only on the thread that asked, while it asks: the network's and the
// server's threads allocate as they please.
thread_local bool counting = false;
thread_local std::uint64_t allocations = 0;
// With --allocation-sites: the call stacks of the counted allocations, up to a bound.
bool recordSites = false;
constexpr int kSites = 20000;
constexpr int kDepth = 6;
void* sites[kSites][kDepth];
int siteDepths[kSites];
int sitesRecorded = 0;

void noteAllocation() {
  if (!counting) return;
  ++allocations;
  if (recordSites && sitesRecorded < kSites) {
    counting = false;  // backtrace may allocate on its first call
    siteDepths[sitesRecorded] = ::backtrace(sites[sitesRecorded], kDepth);
    ++sitesRecorded;
    counting = true;
  }
}

}  // namespace

// The replacements below pair malloc with free themselves, which GCC takes for a
// mismatch where it inlines them into one another.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  noteAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  noteAllocation();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace meridian;
using Worker = NetworkInterface::ClientSocketThread;
constexpr double kFrame = 1.0 / 15.0;

// The client in the world against its server; the server's clock runs until freeze().
class IdleWorld {
 public:
  explicit IdleWorld(int spawnRadius) {
    Log::setConsoleEnabled(false);
    Engine::reset();
    server::ServerSettings settings = server::testing::quickServerSettings(dir_.path() / "server", 1);
    settings.manualClock = true;
    settings.world.spawnRadius = spawnRadius;
    server_ = std::make_unique<server::GameServer>(settings);
    server_->start();
    Settings& client = Settings::current();
    client.serverPort = server_->endpoint().port();
    client.tlsHostName = "localhost";
    client.trustedRootsFile = server_->caFile().string();
    client.dataFolder = (dir_ / "client" / "Data").string();
    assets::registerClientAssets();
    SceneManager::loadScene(assets::kMainMenu);
  }
  ~IdleWorld() {
    Engine::reset();
    server_->stop();
  }

  // Frames of both sides until `done`; false when it never came.
  bool framesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      const std::uint64_t seen = Worker::progress.generation();
      frame();
      if (!frozen_) server_->advance(std::chrono::milliseconds(67));
      if (done()) return true;
      Worker::progress.wait(seen, std::chrono::milliseconds(5));
    }
    return false;
  }
  // What the run does before each engine frame, then the frame.
  void frame() {
    console_.watch();
    driver_.act();
    Engine::step(kFrame);
  }
  void freeze() { frozen_ = true; }

  // In the world, the terrain and the monsters around told, and some time spent there.
  bool enter() {
    const bool entered = framesUntil(
        [] {
          return SceneManager::activeSceneName() == assets::kEncounter && ClientLogic::getLocalPlayerReference() &&
                 TerrainHandler::storedTerrainChunks.size() >= 9 && !ClientLogic::ClientMonstersList.empty();
        },
        3000);
    if (!entered) return false;
    framesUntil([] { return false; }, 150);
    // Nothing moves from now on: the last reports are taken and the smoothers arrive.
    freeze();
    framesUntil([] { return false; }, 150);
    return true;
  }

 private:
  testing::TempDir dir_;
  testing::WorkingDirectory cwd_{dir_.path()};
  std::unique_ptr<server::GameServer> server_;
  std::ostringstream notices_;
  app::ClientOptions options_;
  app::ClientConsole console_{options_, [](const char* name) -> std::optional<std::string> {
                                // Plain lines, as in a pipe, whatever stderr is.
                                if (std::strcmp(name, "TERM") == 0) return "dumb";
                                return std::nullopt;
                              }};
  app::ClientDriver driver_{{"idler", "s3cret!", "idler@example.com", "Idler"}, notices_};
  bool frozen_ = false;
};

void IdleFrame(benchmark::State& state) {
  IdleWorld world(static_cast<int>(state.range(1)));
  if (!world.enter()) {
    state.SkipWithError("the client did not enter the world");
    return;
  }
  // With a range of 1 the caches are emptied before each frame, as the 66 ms the real
  // client sleeps between frames, with other programs running, leave them.
  const bool cold = state.range(0) == 1;
  std::vector<std::uint64_t> evictor(cold ? (64u << 20) / sizeof(std::uint64_t) : 0);
  std::uint64_t total = 0;
  std::int64_t framesAllocating = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (std::uint64_t& word : evictor) ++word;
      benchmark::DoNotOptimize(evictor.data());
      state.ResumeTiming();
    }
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    counting = true;
    world.frame();
    counting = false;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += allocations;
    if (allocations > 0) ++framesAllocating;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocations_per_frame"] = static_cast<double>(total) / frames;
  state.counters["frames_allocating_percent"] = 100.0 * static_cast<double>(framesAllocating) / frames;
  state.counters["frame_share_percent"] = 100.0 * seconds / frames / kFrame;
  state.counters["monsters"] = static_cast<double>(ClientLogic::ClientMonstersList.size());
}

// A radius of 100 m is scripts/play's: the monsters stand around the player.
BENCHMARK(IdleFrame)
    ->ArgsProduct({{0, 1}, {100, 20}})
    ->ArgNames({"cold", "spawn_radius"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(900);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--allocation-sites") == 0) {
      recordSites = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The sites by their callers, most frequent first.
  std::map<std::string, int> bySite;
  for (int i = 0; i < sitesRecorded; ++i) {
    // Frame 0 is noteAllocation, frame 1 operator new.
    char** names = ::backtrace_symbols(sites[i] + 2, siteDepths[i] - 2);
    std::string site;
    for (int f = 0; names && f < siteDepths[i] - 2; ++f) site += std::string("\n    ") + names[f];
    std::free(names);
    ++bySite[site];
  }
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& [site, n] : bySite) ranked.emplace_back(n, site);
  std::sort(ranked.rbegin(), ranked.rend());
  if (recordSites) std::printf("\n%d allocations recorded, by their callers:\n", sitesRecorded);
  for (const auto& [n, site] : ranked) std::printf("%6d%s\n", n, site.c_str());
  return 0;
}

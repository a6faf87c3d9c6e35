// Replaying records of real games against the development server (tests/records/, made
// by meridian-client --record --autoplay): in this process, the replay source feeding
// the client frame by frame as the run does; as the executable, the whole run checked
// against what the recording run showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/client/client_options.h"
#include "app/client/replay_source.h"
#include "app/client/traffic_recorder.h"
#include "app/client_process.h"
#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "items/item_instance.h"
#include "net/client_socket_thread.h"
#include "platform/device/device_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/terrain/terrain.h"
#include "server/world/terrain.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "terrain/terrain_handler.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

using Worker = NetworkInterface::ClientSocketThread;
constexpr double kFrame = 1.0 / 15.0;

std::string recordPath(const std::string& name) { return std::string(MERIDIAN_TEST_RECORDS) + "/" + name; }

class ReplayTest : public testing::EngineTest {
 protected:
  // A session as the run starts one for a replay: the queues the source's, the phone its.
  void start(ReplaySource& source) {
    Worker::queuesServedElsewhere = true;
    DeviceServices services = DeviceServices::simulatedDefault();
    services.location = source.location();
    services.compass = source.compass();
    DeviceServices::install(services);
    Settings::current().dataFolder = (dir / "Data").string();
    assets::registerClientAssets();
    SceneManager::loadScene(assets::kMainMenu);
  }
  static void frame(ReplaySource& source) {
    source.beforeFrame(kFrame);
    Engine::step(kFrame);
  }
  // Frames until the source is done, or at most `most`.
  static void playToEnd(ReplaySource& source, int most = 3000) {
    for (int i = 0; i < most && !source.ended(); ++i) frame(source);
  }

  // What the client holds of the game, in words, for comparing two runs.
  static std::string state() {
    std::ostringstream out;
    out << "scene " << SceneManager::activeSceneName() << "\n";
    std::vector<std::string> monsters;
    for (const auto& m : ClientLogic::ClientMonstersList) {
      std::ostringstream one;
      one << m->UID << " " << m->name << " HP " << m->HP << "/" << m->MAXHP << (m->attachedObject ? " shown" : "");
      monsters.push_back(one.str());
    }
    std::sort(monsters.begin(), monsters.end());
    for (const std::string& m : monsters) out << "monster " << m << "\n";
    for (const auto& p : ClientLogic::ClientPlayerList) {
      out << "player " << p->UID << " " << p->name << " HP " << p->HP << " level " << p->level << " XP " << p->XP
          << (p->attachedObject ? " shown" : "") << "\n";
    }
    for (const auto& item : ClientLogic::ClientItemList) out << "item " << item->UID << "\n";
    out << "quests " << ClientLogic::ClientQuestList.size() << "\n";
    out << "terrain chunks " << TerrainHandler::storedTerrainChunks.size() << "\n";
    return out.str();
  }

  testing::TempDir dir;
  // The last chunk's file goes to the working directory.
  testing::WorkingDirectory workingDirectory{dir.path()};
};

TEST_F(ReplayTest, TheGameGoesAsItWentWhatTheClientSendsIsDroppedAndTheRecordEnds) {
  ReplaySource source(ReplayRecord::read(recordPath("hunt.jsonl.gz")));
  // Every monster the record tells of, by its UID and name, and those the client showed.
  std::set<std::string> told, shown;
  for (const ReplayLine& line : source.record().lines) {
    if (line.direction == ReplayLine::Direction::In && line.message.text.starts_with("MONSTERLONG ")) {
      const std::vector<std::string> lines = text::splitLines(line.message.text);
      told.insert(text::line(lines, wire::monsterlong::UID) + " " + text::line(lines, wire::monsterlong::name));
    }
  }
  ASSERT_GT(told.size(), 5u);
  start(source);
  for (int i = 0; i < 3000 && !source.ended(); ++i) {
    frame(source);
    for (const auto& m : ClientLogic::ClientMonstersList) {
      if (m->attachedObject) shown.insert(text::formatInt(m->UID) + " " + m->name);
    }
  }
  ASSERT_TRUE(source.ended());
  EXPECT_EQ(shown, told);
  // The record's every incoming message, and at the record's pace: 15 frames a second.
  std::size_t in = 0;
  for (const ReplayLine& line : source.record().lines) in += line.direction == ReplayLine::Direction::In;
  EXPECT_EQ(source.fed(), in);
  // It ends once the record's last line is reached and the frame loop has taken the last
  // messages, its clock a frame's time a frame.
  EXPECT_GE(source.seconds(), source.lengthSeconds());
  EXPECT_LT(source.seconds(), source.lengthSeconds() + 0.5);
  EXPECT_NEAR(static_cast<double>(Time::frameCount()), source.seconds() * 15.0, 1.5);
  EXPECT_GT(source.dropped(), 0u);
  EXPECT_EQ(Worker::SendQueue.Count(), 0u);
  EXPECT_EQ(SceneManager::activeSceneName(), assets::kEncounter);
  EXPECT_FALSE(NetworkInterface::isToast) << "no connection was ever made";
  EXPECT_EQ(Worker::connectionState, Worker::ConnectionState::NotStarted);
}

TEST_F(ReplayTest, ThePlayerStandsWhereTheRecordsReportsPutThem) {
  struct Report {
    double seconds, latitude, longitude, heading;
  };
  const auto report = [](double seconds, const std::string& text) {
    const std::vector<std::string_view> values = text::split(text, ' ');
    return Report{seconds, text::parseDouble(values[wire::location::latitude]),
                  text::parseDouble(values[wire::location::longitude]),
                  text::parseDouble(values[wire::location::heading])};
  };
  ReplaySource source(ReplayRecord::read(recordPath("hunt.jsonl.gz")));
  std::vector<Report> recorded, sent;
  for (const ReplayLine& line : source.record().lines) {
    if (line.direction == ReplayLine::Direction::Out && line.message.text.starts_with("LOCATION ")) {
      recorded.push_back(report(line.seconds, line.message.text));
    }
  }
  ASSERT_GT(recorded.size(), 10u);
  start(source);
  for (int i = 0; i < 3000 && !source.ended(); ++i) {
    frame(source);
    // What the frame sent, before the source takes it.
    for (const std::string& text : Worker::SendQueue.CopyToArray()) {
      if (text.starts_with("LOCATION ")) sent.push_back(report(source.seconds(), text));
    }
  }
  ASSERT_GE(sent.size(), recorded.size() - 2);
  // The phone walked: the reports are not all in one place.
  EXPECT_GT(std::abs(recorded.back().latitude - recorded.front().latitude) +
                std::abs(recorded.back().longitude - recorded.front().longitude),
            1e-4);
  // The phone walked in straight lines between the reports a second apart: the client's
  // own reports, made at its own moments, lie on them, to the single precision of a
  // position sample (about a metre).
  for (const Report& mine : sent) {
    const auto after =
        std::find_if(recorded.begin(), recorded.end(), [&](const Report& r) { return r.seconds > mine.seconds; });
    if (after == recorded.begin() || after == recorded.end()) continue;
    const Report& a = *(after - 1);
    const Report& b = *after;
    const double share = (mine.seconds - a.seconds) / (b.seconds - a.seconds);
    EXPECT_NEAR(mine.latitude, a.latitude + (b.latitude - a.latitude) * share, 1e-5) << mine.seconds;
    EXPECT_NEAR(mine.longitude, a.longitude + (b.longitude - a.longitude) * share, 1e-5) << mine.seconds;
    EXPECT_NEAR(mine.heading, a.heading, 1e-3) << mine.seconds;
  }
}

TEST_F(ReplayTest, StartingWithinTheRecordTheWorldStandsAsAReplayThatReachedThatMomentLeftIt) {
  constexpr double kMoment = 14.0;
  ReplaySource whole(ReplayRecord::read(recordPath("levelup.jsonl.gz")));
  start(whole);
  while (whole.seconds() < kMoment) frame(whole);
  // Without feeding more: what was fed is taken in.
  while (Worker::ReceiveDeQueuePossible()) Engine::step(kFrame);
  const double reached = whole.seconds();
  const std::string there = state();
  ASSERT_NE(there.find("monster"), std::string::npos) << there;
  ASSERT_NE(there.find("level 5"), std::string::npos) << there;

  Engine::reset();
  ReplaySource skipped(ReplayRecord::read(recordPath("levelup.jsonl.gz")), reached);
  start(skipped);
  int frames = 0;
  do {
    frame(skipped);
    ++frames;
  } while (skipped.catchingUp());
  EXPECT_EQ(state(), there);
  EXPECT_DOUBLE_EQ(skipped.seconds(), reached) << "the clock waits while the past is taken in";
  EXPECT_LT(frames, 120) << "within the first frames";
  frame(skipped);
  EXPECT_GT(skipped.seconds(), reached);
}

TEST_F(ReplayTest, TheRecordsTerrainChunksBuildTheGroundTheServerMade) {
  ReplaySource source(ReplayRecord::read(recordPath("hunt.jsonl.gz")));
  start(source);
  playToEnd(source);
  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 9u);
  int built = 0;
  for (const auto& chunk : TerrainHandler::storedTerrainChunks) {
    if (!chunk.terrainPrefab) continue;
    const Terrain* terrain = chunk.terrainPrefab->getComponentInChildren<Terrain>();
    ASSERT_NE(terrain, nullptr);
    ++built;
    const server::terrain::ChunkKey key{chunk.lat * 100 + chunk.latoff, chunk.lon * 100 + chunk.lonoff};
    const std::vector<std::int16_t> made = server::terrain::chunkHeights(key);
    HeightGrid grid(151);
    for (int c = 0; c < 151; ++c) {
      for (int r = 0; r < 151; ++r) grid(r, c) = made[static_cast<std::size_t>(c) * 151 + static_cast<std::size_t>(r)];
    }
    const HeightGrid resampled = TerrainHandler::blerp(grid, 151, 129);
    for (int r = 0; r < 129; ++r) {
      for (int c = 0; c < 129; ++c) {
        ASSERT_EQ(terrain->terrainData->heightAt(r, c), static_cast<float>(resampled(r, c)) / 7000.0f)
            << r << ", " << c;
      }
    }
  }
  EXPECT_GE(built, 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "LastTerrain.dat"), 45602u);
}

// --- the command line -----------------------------------------------------------------

ParsedCommandLine parseArguments(std::vector<const char*> args) {
  args.insert(args.begin(), "meridian-client");
  return parseClientCommandLine(static_cast<int>(args.size()), args.data(),
                                [](const char*) -> std::optional<std::string> { return std::nullopt; });
}

TEST(ReplayCommandLine, TheReplaysFlagsAndWhatTheyCannotGoWith) {
  const ParsedCommandLine parsed =
      parseArguments({"--replay", "r.jsonl", "--replay-speed", "0.25", "--replay-from", "12.5", "--replay-check"});
  ASSERT_TRUE(parsed.options) << parsed.output;
  EXPECT_EQ(parsed.options->replayFile, "r.jsonl");
  EXPECT_EQ(parsed.options->replaySpeed, 0.25);
  EXPECT_EQ(parsed.options->replayFromSeconds, 12.5);
  EXPECT_TRUE(parsed.options->replayCheck);
  const ParsedCommandLine plain = parseArguments({"--replay", "r.jsonl"});
  ASSERT_TRUE(plain.options);
  EXPECT_EQ(plain.options->replaySpeed, 1.0);
  EXPECT_EQ(plain.options->replayFromSeconds, 0.0);
  EXPECT_FALSE(plain.options->replayCheck);

  const std::vector<std::vector<const char*>> refused = {
      {"--replay", "r.jsonl", "--replay-speed", "0.2"},
      {"--replay", "r.jsonl", "--replay-speed", "17"},
      {"--replay", "r.jsonl", "--replay-from", "-1"},
      {"--replay-speed", "2"},
      {"--replay-from", "3"},
      {"--replay-check"},
      {"--replay", "r.jsonl", "--record", "out.jsonl"},
      {"--replay", "r.jsonl", "--reconnect"},
      {"--replay", "r.jsonl", "--gps", "fixed:1,2"},
  };
  for (const auto& args : refused) {
    const ParsedCommandLine bad = parseArguments(args);
    EXPECT_FALSE(bad.options) << args[0] << " " << args[1];
    EXPECT_EQ(bad.exitCode, 2) << args[0] << " " << args[1];
  }
}

// --- the executable -------------------------------------------------------------------

// The lines of `text` that start with `prefix`.
std::string linesStarting(const std::string& text, const std::vector<std::string>& prefixes) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    for (const std::string& prefix : prefixes) {
      if (line.starts_with(prefix)) {
        kept += line + "\n";
        break;
      }
    }
  }
  return kept;
}

testing::FinishedClient replay(const testing::TempDir& dir, const std::string& arguments) {
  // In its own folder: the last terrain chunk's file goes to the working directory.
  return testing::runCommandToEnd("cd " + dir.path().string() +
                                  " && env -u MERIDIAN_PASSWORD DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                                  MERIDIAN_CLIENT_EXE + " --headless --data-dir " + (dir / "Data").string() + " " +
                                  arguments + " 2>" + (dir / "stderr").string());
}

TEST(ReplayExecutable, EachRecordReplaysAsItsGameWentAndSendsWhatItsClientSent) {
  for (const std::string name : {"hunt", "levelup"}) {
    testing::TempDir dir;
    const testing::FinishedClient run =
        replay(dir, "--replay " + recordPath(name + ".jsonl.gz") + " --autoplay --replay-check --replay-speed 16");
    const std::string errors = testing::TempDir::read(dir / "stderr");
    EXPECT_EQ(run.status, 0) << name << "\n" << run.output << errors;
    // The same monsters, defeats, loot and levels as the recording run told of.
    EXPECT_EQ(linesStarting(errors, {"event: "}), testing::TempDir::read(recordPath(name + ".events"))) << name;
    EXPECT_EQ(linesStarting(run.output, {"Monsters", "Items", "Quest", "Levels", "Times"}),
              testing::TempDir::read(recordPath(name + ".summary")))
        << name;
    EXPECT_NE(run.output.find("Replay check: the same as the record"), std::string::npos) << name << run.output;
  }
}

TEST(ReplayExecutable, AtAnySpeedTheReplayGoesTheSame) {
  // Everything the run sums up but its real time.
  const auto summed = [](const std::string& output) {
    std::istringstream in(output);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("Time played") && !line.starts_with("Frame time")) kept += line + "\n";
    }
    return kept;
  };
  testing::TempDir fast, slow;
  const std::string arguments = "--replay " + recordPath("hunt.jsonl.gz") + " --autoplay --replay-check";
  const testing::FinishedClient atSixteen = replay(fast, arguments + " --replay-speed 16");
  const testing::FinishedClient atFour = replay(slow, arguments + " --replay-speed 4");
  EXPECT_EQ(atSixteen.status, 0);
  EXPECT_EQ(atFour.status, 0);
  EXPECT_NE(summed(atFour.output).find("Messages out: "), std::string::npos) << atFour.output;
  EXPECT_EQ(summed(atSixteen.output), summed(atFour.output));
}

TEST(ReplayExecutable, WithoutTheAutoplayerADifferenceIsExpectedAndSaidSo) {
  testing::TempDir dir;
  const testing::FinishedClient run =
      replay(dir, "--replay " + recordPath("levelup.jsonl.gz") + " --replay-check --replay-speed 16");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Replay check: differs from the record at target change 1: the record has "
                            "\"PLAYERTARGETSELECT "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Replay check: a difference is expected"), std::string::npos) << run.output;
}

TEST(ReplayExecutable, ABadRecordEndsTheRunWithItsLineAndStatusTwo) {
  testing::TempDir dir;
  const std::string header = TrafficRecorder::headerLine(false);
  const auto backwards =
      dir.write("backwards.jsonl", header + R"({"t":"2026-12-23T21:15:07.000Z","dir":"in","text":"PING"})"
                                            "\n"
                                            R"({"t":"2026-12-23T21:15:06.000Z","dir":"in","text":"PING"})"
                                            "\n");
  testing::FinishedClient run = replay(dir, "--replay " + backwards.string());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(testing::TempDir::read(dir / "stderr"), "meridian-client: " + backwards.string() +
                                                        ":3: the time \"2026-12-23T21:15:06.000Z\" goes back "
                                                        "before the line above\n");

  // A line skipped: one warning, and the rest plays to the record's end.
  const auto skipped =
      dir.write("skipped.jsonl", header + R"({"t":"2026-12-23T21:15:06.000Z","dir":"in","text":"PING"})"
                                          "\n"
                                          R"({"t":"2026-12-23T21:15:06.500Z","dir":"up","text":"PING"})"
                                          "\n"
                                          R"({"t":"2026-12-23T21:15:07.000Z","dir":"in","text":"PING"})"
                                          "\n");
  run = replay(dir, "--replay " + skipped.string());
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string errors = testing::TempDir::read(dir / "stderr");
  EXPECT_NE(errors.find("Replay: " + skipped.string() + ":3: skipped: an unknown direction \"up\""), std::string::npos)
      << errors;
  EXPECT_NE(run.output.find("Messages in: 2\n"), std::string::npos) << run.output;
  // Both PINGs answered, and the answers dropped.
  EXPECT_NE(run.output.find("Replay: 1 of 1 s of the record, 2 messages fed, 2 sent and dropped"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace meridian::app

// Both executables as shipped, over TLS on loopback: the server is killed during play
// (SIGKILL, no goodbye) and started again on the same port and data folder. With
// --reconnect the client goes back into the game with the same character in the same
// run; the other ends of a run stay as they were.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/output_text.h"
#include "support/temp_dir.h"

namespace meridian::testing {
namespace {

constexpr const char* kLost = "meridian-client: connection lost, reconnecting in 1 s\n";
constexpr const char* kBack = "meridian-client: back in the game\n";
// The first of the server's monsters and of its simulated players.
constexpr const char* kMonster = "Got Packet: MONSTERLONG \\n2000000000";
constexpr const char* kPlayer = "Got Packet: PLAYERSHORT \\n1000000000";

class Reconnect : public ::testing::Test {
 protected:
  // A new player "hero" against `server`, who creates the account and the character.
  std::vector<std::string> arguments(const ServerProcess& server, std::initializer_list<std::string> more) {
    std::vector<std::string> args =
        server.clientArguments(dir.path(), {"--fps", "30", "--duration", "60", "--user", "hero", "--create-account",
                                            "hero@example.com", "--character", "Hero"});
    args.insert(args.end(), more);
    return args;
  }
  // Started again where `killed` ran.
  static std::unique_ptr<ServerProcess> restart(const ServerProcess& killed) {
    return std::make_unique<ServerProcess>(std::vector<std::string>{"--seed", "3"}, killed.dataDir(), killed.port());
  }

  TempDir dir;
};

TEST_F(Reconnect, BackInTheGameWithTheSameCharacterAfterTheServerIsKilled) {
  const std::filesystem::path record = dir / "record.jsonl", log = dir / "client.log";
  ServerProcess first({"--seed", "3"});
  ClientProcess client(arguments(first, {"--reconnect", "--record", record.string(), "--log-file", log.string()}),
                       "s3cret!");
  ASSERT_TRUE(client.readUntil(kMonster)) << client.output();
  const std::string character = lineAfter(client.output(), "Got Packet: CHARSELECTED \\nHero\\n").value_or("");
  ASSERT_FALSE(character.empty()) << client.output();

  first.kill();
  ASSERT_TRUE(client.readUntil(kLost)) << client.output();
  std::unique_ptr<ServerProcess> again = restart(first);
  // The same character and inventory, straight into the game, where the world comes back.
  ASSERT_TRUE(client.readUntilAfter(kLost, "Got Packet: LCLWC \\nHero\\n" + character)) << client.output();
  ASSERT_TRUE(client.readUntilAfter(kLost, kBack)) << client.output();
  ASSERT_TRUE(client.readUntilAfter(kBack, kMonster)) << client.output();
  ASSERT_TRUE(client.readUntilAfter(kBack, kPlayer)) << client.output();

  // The server's goodbye is a clean end, not a lost connection.
  EXPECT_EQ(again->terminate(), 0) << again->process().output();
  EXPECT_EQ(client.wait(), 0) << client.output();
  const std::string output = client.output();
  EXPECT_EQ(occurrences(output, "meridian-client: connection lost"), 1u) << output;
  EXPECT_EQ(summaryCount(output, "Reconnections"), 1u) << output;

  // One record and one log for the run: both sessions in them, every message the
  // summary counts once, the account made once and the login made twice.
  const std::string recorded = TempDir::read(record);
  EXPECT_EQ(occurrences(recorded, R"("dir":"in")"), summaryCount(output, "Messages in")) << output;
  EXPECT_EQ(occurrences(recorded, R"("dir":"out")"), summaryCount(output, "Messages out")) << output;
  // And the header line.
  EXPECT_EQ(occurrences(recorded, "\n"),
            1 + summaryCount(output, "Messages in").value_or(0) + summaryCount(output, "Messages out").value_or(0));
  EXPECT_EQ(occurrences(recorded, R"("text":"ACCOUNTCREATION hero ********")"), 1u);
  EXPECT_EQ(occurrences(recorded, R"("text":"LOGIN hero ********")"), 2u);
  const std::string logged = TempDir::read(log);
  EXPECT_EQ(occurrences(logged, "Showing scene Mainmenu"), 2u);
  EXPECT_EQ(occurrences(logged, "Showing scene encounter"), 2u);
  EXPECT_EQ(occurrences(logged, "Connection to the server lost; reconnecting in 1 s"), 1u);
  EXPECT_EQ(occurrences(logged, "Back in the game after reconnecting"), 1u);
  EXPECT_EQ(output.find("s3cret!"), std::string::npos);
}

TEST_F(Reconnect, AFrozenServerIsALostConnectionAndTheClientComesBackWhenItAnswers) {
  ServerProcess server({"--seed", "3"});
  ClientProcess client(arguments(server, {"--reconnect", "--server-silence", "3"}), "s3cret!");
  ASSERT_TRUE(client.readUntil(kMonster)) << client.output();
  // The sockets stay open and nothing comes: no FIN, no RST, as from a frozen host.
  server.freeze();
  ASSERT_TRUE(client.readUntil("no message from the server for 3 s")) << client.output();
  ASSERT_TRUE(client.readUntil(kLost)) << client.output();
  server.thaw();
  ASSERT_TRUE(client.readUntilAfter(kLost, kBack)) << client.output();
  ASSERT_TRUE(client.readUntilAfter(kBack, kMonster)) << client.output();
  EXPECT_EQ(server.terminate(), 0) << server.process().output();
  EXPECT_EQ(client.wait(), 0) << client.output();
  EXPECT_EQ(summaryCount(client.output(), "Reconnections"), 1u) << client.output();
}

TEST_F(Reconnect, AConnectionRefusedBeforeTheLoginIsRetriedOnlyWithReconnect) {
  // Nobody logs in: a person still reading the main menu.
  for (bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "with --reconnect" : "without --reconnect");
    ServerProcess server({"--seed", "3", "--login-timeout-s", "1"});
    std::vector<std::string> args = server.clientArguments(dir.path(), {"--fps", "30", "--duration", "60"});
    if (reconnect) args.push_back("--reconnect");
    ClientProcess client(args, "");
    ASSERT_TRUE(client.readUntil("Got Packet: No! no login within 1 s")) << client.output();
    if (reconnect) {
      // Tried again as a failed attempt is, and refused again.
      ASSERT_TRUE(client.readUntil(kLost)) << client.output();
      ASSERT_TRUE(client.readUntilAfter(kLost, "Got Packet: No! no login within 1 s")) << client.output();
      ::kill(client.pid(), SIGTERM);
      EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
    } else {
      // Not a logout: the network shut down.
      EXPECT_EQ(client.wait(), 1) << client.output();
      const std::string reason = "meridian-client: the server refused the connection: no login within 1 s\n";
      const std::string output = client.output();
      EXPECT_TRUE(output.ends_with(reason)) << output;
    }
  }
}

TEST_F(Reconnect, EndsAfterALostConnectionThatAreNotRetried) {
  enum class Then { Nothing, RestartWithoutTheAccount, Terminate };
  struct Case {
    const char* name;
    bool reconnect;
    Then then;
    int status;
    // The run's last line on stderr, if any.
    std::string reason;
  } cases[] = {
      {"without --reconnect, as before", false, Then::Nothing, 1,
       "meridian-client: the connection to the server was closed\n"},
      // It logs in and does not make the account again.
      {"the account gone from the server", true, Then::RestartWithoutTheAccount, 1,
       "meridian-client: the server refused the login: wrong user name or password\n"},
      {"a signal while waiting to reconnect", true, Then::Terminate, 128 + SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server({"--seed", "3"});
    ClientProcess client(arguments(server, c.reconnect ? std::initializer_list<std::string>{"--reconnect"}
                                                       : std::initializer_list<std::string>{}),
                         "s3cret!");
    ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
    server.kill();
    std::unique_ptr<ServerProcess> again;
    if (c.then != Then::Nothing) {
      ASSERT_TRUE(client.readUntil(kLost)) << client.output();
    }
    if (c.then == Then::RestartWithoutTheAccount) {
      for (const char* name : {"meridian.db", "meridian.db-wal", "meridian.db-shm"}) {
        std::filesystem::remove(server.dataDir() / name);
      }
      again = restart(server);
    }
    if (c.then == Then::Terminate) ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait(), c.status) << client.output();
    const std::string output = client.output();
    if (c.reason.empty()) {
      EXPECT_EQ(occurrences(output, "meridian-client: the "), 0u) << output;
    } else {
      EXPECT_EQ(output.substr(output.size() - std::min(output.size(), c.reason.size())), c.reason) << output;
    }
    EXPECT_EQ(occurrences(output, "meridian-client: connection lost"), c.reconnect ? 1u : 0u) << output;
    EXPECT_EQ(occurrences(output, "Showing scene encounter"), 1u) << output;
    EXPECT_EQ(summaryCount(output, "Reconnections"), 0u) << output;
  }
}

}  // namespace
}  // namespace meridian::testing

// The whole game, both executables as shipped, over TLS on loopback: a new player who
// plays by itself (--autoplay) against the development server, followed through the
// log lines of both sides until the server goes down and says goodbye.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/temp_dir.h"

namespace meridian::testing {
namespace {

using Clock = std::chrono::steady_clock;

TEST(AutoplayEndToEnd, ANewPlayerPlaysByItselfThroughTheWholeGame) {
  // Monsters appear 30 to 38 m around the player, so that the fights start at once, and
  // each carries loot and gives enough experience for the next level.
  ServerProcess server(
      {"--seed", "5", "--spawn-radius", "40", "--xp-rate", "4", "--loot-chance", "1", "--log-level", "debug"});
  TempDir dir;
  ClientProcess client(server.clientArguments(dir.path(), {"--user", "hero", "--create-account", "hero@example.com",
                                                           "--character", "Hero", "--autoplay"}),
                       "s3cret!");
  ChildProcess& game = server.process();

  // Only a hung run fails here: it takes a few fights, some seconds each.
  const auto deadline = Clock::now() + std::chrono::seconds(100);
  auto seen = [&](ChildProcess& side, const std::string& text) {
    auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
    return side.readUntil(text, std::max(left, std::chrono::seconds(1)));
  };
  struct Step {
    const char* what;
    ChildProcess& side;
    std::string text;
  };
  const Step steps[] = {
      {"account created", game, "event=account_created session=1 user=hero"},
      {"logged in", game, "event=login_ok session=1 user=hero"},
      {"character created", game, "event=character_created session=1 character=1 name=Hero"},
      {"in the game", client, "Showing scene encounter"},
      {"the first report fixes the origin", game, "event=player_placed session=1"},
      {"monsters appear", client, "Got Packet: MONSTERLONG \\n2000000000"},
      {"other players appear", client, "Got Packet: PLAYERSHORT \\n1000000000"},
      {"a terrain chunk built", client, "Terrain generation called."},
      {"a quest marker", client, "Got Packet: QUESTDATALONG"},
      {"a tap selects a monster", client, "Autoplay: target chosen: "},
      {"the selection", client, "Selection Changed"},
      {"the server hears of the target", game, "event=target_selected session=1 target=2000000000"},
      {"an ability used", client, "Autoplay: ability "},
      {"the server takes the attack", game, "event=attack session=1 ability="},
      {"damage shown", client, "Got Packet: MONSTERDAMAGESHORT"},
      {"an effect laid out", client, "Effect Added: "},
      {"PING answered", game, "event=pong session=1"},
      {"a monster defeated", game, "event=monster_defeated session=1"},
      {"loot in the inventory", game, "event=item_given session=1"},
      {"the client holds it", client, "Inventory Updated. 3 stacks contained."},
      {"the level-up points spent", client, "Autoplay: level-up asked for: "},
      {"a level-up applied", game, "event=level_up session=1 character=1 level=2"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(seen(s.side, s.text)) << s.what << "\n--- client:\n"
                                      << client.output() << "\n--- server:\n"
                                      << game.output();
  }
  EXPECT_NE(client.output().find("Got Packet: PING"), std::string::npos);
  // The quest marker was made for the stage.
  EXPECT_NE(client.output().find("error   created\n"), std::string::npos);

  // The server going down says goodbye to its players: a clean end for the client.
  EXPECT_EQ(server.terminate(), 0) << game.output();
  EXPECT_EQ(client.wait(), 0) << client.output();
  EXPECT_NE(client.output().find("Got Packet: LOGOUT"), std::string::npos);
  EXPECT_EQ(client.output().find("meridian-client: "), std::string::npos) << client.output();
  EXPECT_EQ(client.output().find("s3cret!"), std::string::npos);
}

}  // namespace
}  // namespace meridian::testing

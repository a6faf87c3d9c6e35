#pragma once
// Everything the development server can be told, with the defaults it runs with.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "wire/framing.h"

namespace meridian::server {

// How the world behaves; times in milliseconds of server time, distances in metres.
struct WorldSettings {
  std::int64_t tickMs = 100;             // the world moves in steps of this length
  std::int64_t updateIntervalMs = 1000;  // players and monsters in view are reported this often
  int monstersPerPlayer = 24;            // kept alive within spawnRadius of every player
  double spawnRadius = 200;
  double viewRadius = 250;          // monsters reported to a player
  double playerViewRadius = 500;    // other players reported to a player
  double monsterKeepRadius = 400;   // monsters farther than this from every player go
  int simulatedPlayersPerArea = 3;  // walking non-player characters near every player
  // No client is sent more than this many messages in any second: about two thirds
  // of what a client at 15 frames a second takes in (15 x 15). Of these, two thirds
  // carry the once-a-second reports of what is in view, a sixth other characters'
  // events (damage, effects), and a sixth stays free for the player's own messages.
  int maxMessagesPerSecond = 150;
  // Nothing in view goes longer than this without a report, however crowded.
  std::int64_t maxUpdateAgeMs = 5000;
  std::int64_t saveIntervalMs = 30000;  // health and progress are written this often
  // A character's position and colour are written this long after they change (and
  // when it leaves), so that a crash loses no more than a few seconds of walking.
  std::int64_t positionSaveDelayMs = 4000;
  std::int64_t respawnDelayMs = 10000;  // a defeated player stands up again after this
  // For playing and testing quickly: all experience given is multiplied by this, and
  // every monster that spawns carries loot with this chance (below 0: its kind's own).
  double experienceRate = 1.0;
  double lootChance = -1.0;
};

struct ServerSettings {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t listenPort = 16777;         // 0 picks a free port
  std::filesystem::path dataDir;            // database and generated TLS material
  std::string tlsHost = "localhost";        // the name in the generated server certificate
  std::filesystem::path certFile, keyFile;  // a certificate chain and key to use instead
  std::uint64_t seed = 0;                   // world randomness; 0 picks one and logs it
  std::filesystem::path logFile;
  std::string logLevel = "info";

  // A longer frame from a logged-in client, or a payload inflating beyond it, closes
  // the session. The client's messages are short: a mebibyte is generous.
  std::size_t maxFrameLength = 1u << 20;
  // The same before the login, when nothing but the entry commands can come.
  std::size_t maxFrameLengthBeforeLogin = 64u * 1024u;
  // A session whose unsent frames exceed this is not reading and is closed.
  std::size_t maxQueuedBytes = 32u * 1024u * 1024u;
  // Bytes all sessions together may hold in partial frames and unsent frames beyond
  // a small allowance each; a session that needs more than is left is closed.
  std::size_t maxBufferedBytes = 256u * 1024u * 1024u;
  std::size_t maxSessions = 1024;
  std::size_t maxSessionsPerAddress = 32;
  std::int64_t handshakeTimeoutMs = 15000;
  // Server time from the handshake to a successful login; a person typing an account
  // form is slow, and the session cap still holds the connections that never log in.
  std::int64_t loginTimeoutMs = 120000;
  std::int64_t pingIntervalMs = 10000;
  std::int64_t pingTimeoutMs = 30000;  // no "PONG" for this long closes the session
  // PBKDF2-HMAC-SHA256 rounds for new password hashes; stored with each hash.
  int passwordIterations = 600000;
  int hashThreads = 2;

  // Tests drive server time themselves (GameServer::advance) instead of the tick timer.
  bool manualClock = false;
  // Core dumps as the system has them, for debugging; otherwise off (app/server/main.cpp).
  bool allowCoreDumps = false;

  WorldSettings world;
};

// The default data folder: $XDG_DATA_HOME/meridian-server, else ~/.local/share/meridian-server,
// else ./meridian-server-data.
std::filesystem::path defaultDataDir();

// Creates the data folder, readable by its owner only, when it does not exist yet.
void ensureDataDir(const std::filesystem::path& dir);

}  // namespace meridian::server

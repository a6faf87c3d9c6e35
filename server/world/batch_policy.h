#pragma once
// What goes into a player's once-a-second batch of reports. A crowd would bring more
// reports than a client takes in, so each batch has room for so many: what concerns
// the player (its target, monsters going for it) and the nearest go every time, the
// rest in turn, the longest unreported first, so that nothing in view waits longer
// than the longest wait. A pure choice: the world gathers the candidates and sends
// what is chosen.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "server/server_settings.h"
#include "server/world/world.h"

namespace meridian::server::batch {

// A `sentMs` for what was never reported to the player.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

// What a batch can report. A monster is held as it can be changed: reporting it adds
// the player's session to those that know of it.
using Subject = std::variant<const World::Player*, const World::SimulatedPlayer*, World::Monster*>;

// One thing in view that the batch may report.
struct Candidate {
  Subject what;
  std::int64_t uid = 0;
  double distance = 0;
  std::int64_t sentMs = kNever;  // when it was last reported to the player
  bool isMonster() const { return std::holds_alternative<World::Monster*>(what); }
};

struct Limits {
  int room = 1;                    // reports this batch may carry
  std::int64_t intervalMs = 1000;  // from one batch to the next
  std::int64_t maxAgeMs = 5000;    // the longest anything kept in view waits for a report
  // Batches within which everything kept in view is reported once.
  std::int64_t rounds() const { return std::max<std::int64_t>(2, maxAgeMs / intervalMs); }
};

// A batch's limits under `settings`: two thirds of a client's messages a second.
Limits limitsOf(const WorldSettings& settings);

struct Choice {
  std::vector<Candidate> sent;        // in the order they go out: monsters first
  std::vector<Candidate> crowdedOut;  // the farthest, beyond what `rounds` batches carry
};

// What a player's batch is worked out in: the candidates gathered and the choice,
// kept from batch to batch so that a batch allocates nothing once they have room.
struct Work {
  std::vector<Candidate> urgent, rest;
  Choice choice;
};

// Every `urgent` candidate goes. Of the `rest`, all go when they fit; otherwise the
// nearest, and the others longest unreported first, so that each is reported at least
// once in `rounds` batches; the farthest beyond what that allows are crowded out.
// Monsters go before the characters: the client takes a long batch in over several
// frames, and every character's report sets its target distance, so the characters go
// right before the player's own report (which the world sends after the batch).
Choice choose(const std::vector<Candidate>& urgent, std::vector<Candidate> rest, const Limits& limits,
              std::int64_t nowMs);
// The same into `out`, whose vectors keep their room from batch to batch; `rest` is
// reordered.
void choose(const std::vector<Candidate>& urgent, std::vector<Candidate>& rest, const Limits& limits,
            std::int64_t nowMs, Choice& out);

}  // namespace meridian::server::batch

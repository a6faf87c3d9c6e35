// The walkers: simulated players that wander around their homes near real players,
// and go when no player is near.

#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "server/world/world.h"

namespace meridian::server {

void World::populateSimulatedPlayers() {
  static constexpr const char* kNames[] = {"Ayla Thorn", "Brannoc", "Cimri Vale", "Dorsa",  "Eskel",
                                           "Fenwick",    "Garrow",  "Hesper",     "Isolde", "Joram"};
  // Walkers far from every player go home.
  for (auto it = simulated_.begin(); it != simulated_.end();) {
    if (playerGrid_.any(it->second.position, 2 * settings_.playerViewRadius)) {
      ++it;
    } else {
      walkerGrid_.erase(&it->second, it->second.position);
      it = simulated_.erase(it);
    }
  }
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    int around = 0;
    walkerGrid_.within(p.position, settings_.playerViewRadius * 0.6, [&](const SimulatedPlayer&, double) { ++around; });
    for (auto n = around; n < settings_.simulatedPlayersPerArea; ++n) {
      SimulatedPlayer s;
      s.uid = nextSimulatedUid_++;
      s.name = kNames[static_cast<std::size_t>(s.uid - kSimulatedPlayerUidBase - 1) % std::size(kNames)];
      s.colorInt = 2 + static_cast<int>((s.uid - kSimulatedPlayerUidBase - 1) % 3);  // red, yellow, blue
      s.level = rng_.between(1, 8);
      s.attributes = {10 + s.level, 10 + s.level, 10 + s.level, 10 + s.level};
      double bearing = rng_.uniform(0, 2 * std::numbers::pi), r = rng_.uniform(50, 250);
      s.home = s.position = s.waypoint = geo::offset(p.position, r * std::sin(bearing), r * std::cos(bearing));
      s.speed = rng_.uniform(1.0, 1.5);
      SimulatedPlayer& in = simulated_[s.uid] = std::move(s);
      walkerGrid_.insert(&in, in.position);
    }
  }
}

void World::updateSimulatedPlayers(double dt) {
  for (auto& [uid, s] : simulated_) {
    if (now_ < s.pauseUntilMs) continue;
    double e = geo::east(s.position, s.waypoint), n = geo::north(s.position, s.waypoint);
    double d = std::sqrt(e * e + n * n);
    double step = s.speed * dt;
    geo::Point to;
    if (d <= step) {
      to = s.waypoint;
      double bearing = rng_.uniform(0, 2 * std::numbers::pi), r = rng_.uniform(20, 200);
      s.waypoint = geo::offset(s.home, r * std::sin(bearing), r * std::cos(bearing));
      s.pauseUntilMs = now_ + rng_.between(2000, 8000);
    } else {
      to = geo::offset(s.position, e / d * step, n / d * step);
      s.heading = static_cast<float>(geo::heading(e, n));
    }
    walkerGrid_.move(&s, s.position, to);
    s.position = to;
  }
}

}  // namespace meridian::server

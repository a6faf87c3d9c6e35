#include "server/world/batch_policy.h"

#include <algorithm>

namespace meridian::server::batch {

Limits limitsOf(const WorldSettings& settings) {
  Limits limits;
  limits.intervalMs = std::max<std::int64_t>(settings.updateIntervalMs, 1);
  limits.room = static_cast<int>(
      std::max<std::int64_t>(1, std::int64_t{settings.maxMessagesPerSecond} * 2 / 3 * limits.intervalMs / 1000));
  limits.maxAgeMs = settings.maxUpdateAgeMs;
  return limits;
}

Choice choose(const std::vector<Candidate>& urgent, std::vector<Candidate> rest, const Limits& limits,
              std::int64_t nowMs) {
  Choice choice;
  choose(urgent, rest, limits, nowMs, choice);
  return choice;
}

void choose(const std::vector<Candidate>& urgent, std::vector<Candidate>& rest, const Limits& limits,
            std::int64_t nowMs, Choice& out) {
  out.sent.clear();
  out.crowdedOut.clear();
  const std::int64_t rounds = limits.rounds();
  // Of the rest, the nearest `nearCount` every round and the others in turn, so that
  // each is reported at least once in `rounds` batches: near + (n - near) / rounds <= left.
  const auto left = static_cast<std::int64_t>(std::max(0, limits.room - static_cast<int>(urgent.size())));
  const auto n = static_cast<std::int64_t>(rest.size());
  // What goes of the rest: its first `taken`, once it is in order.
  std::int64_t taken = n;
  if (n > left) {
    std::sort(rest.begin(), rest.end(), [](const Candidate& a, const Candidate& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.uid < b.uid;
    });
    // More than fits even then: the farthest leave this player's view.
    const std::int64_t kept = std::min(n, rounds * left);
    out.crowdedOut.assign(rest.begin() + kept, rest.end());
    std::int64_t nearCount = std::clamp<std::int64_t>((rounds * left - kept) / (rounds - 1), 0, left);
    // Those that would otherwise go past the longest wait come before the nearest.
    const std::int64_t due = std::count_if(rest.begin() + nearCount, rest.begin() + kept, [&](const Candidate& c) {
      return c.sentMs == kNever || nowMs - c.sentMs + limits.intervalMs > limits.maxAgeMs;
    });
    nearCount = std::min(nearCount, std::max<std::int64_t>(0, left - due));
    // After the nearest, the longest unreported first; among equals the nearer, as
    // they stand (distance and UID tell every candidate apart).
    std::sort(rest.begin() + nearCount, rest.begin() + kept, [](const Candidate& a, const Candidate& b) {
      if (a.sentMs != b.sentMs) return a.sentMs < b.sentMs;
      return a.distance != b.distance ? a.distance < b.distance : a.uid < b.uid;
    });
    taken = nearCount + std::min(left - nearCount, kept - nearCount);
  }
  // Monsters first, each kind in the order chosen.
  for (bool monsters : {true, false}) {
    for (const Candidate& c : urgent) {
      if (c.isMonster() == monsters) out.sent.push_back(c);
    }
    for (auto it = rest.begin(); it != rest.begin() + taken; ++it) {
      if (it->isMonster() == monsters) out.sent.push_back(*it);
    }
  }
}

}  // namespace meridian::server::batch

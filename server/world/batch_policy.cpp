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

Choice choose(std::vector<Candidate> urgent, std::vector<Candidate> rest, const Limits& limits, std::int64_t nowMs) {
  const std::int64_t rounds = limits.rounds();
  // Of the rest, the nearest `nearCount` every round and the others in turn, so that
  // each is reported at least once in `rounds` batches: near + (n - near) / rounds <= left.
  const auto left = static_cast<std::int64_t>(std::max(0, limits.room - static_cast<int>(urgent.size())));
  const auto n = static_cast<std::int64_t>(rest.size());
  Choice choice;
  choice.sent = std::move(urgent);
  if (n <= left) {
    choice.sent.insert(choice.sent.end(), rest.begin(), rest.end());
  } else {
    std::sort(rest.begin(), rest.end(), [](const Candidate& a, const Candidate& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.uid < b.uid;
    });
    // More than fits even then: the farthest leave this player's view.
    if (n > rounds * left) {
      choice.crowdedOut.assign(rest.begin() + rounds * left, rest.end());
      rest.resize(static_cast<std::size_t>(rounds * left));
    }
    const auto kept = static_cast<std::int64_t>(rest.size());
    std::int64_t nearCount = std::clamp<std::int64_t>((rounds * left - kept) / (rounds - 1), 0, left);
    // Those that would otherwise go past the longest wait come before the nearest.
    const std::int64_t due = std::count_if(rest.begin() + nearCount, rest.end(), [&](const Candidate& c) {
      return c.sentMs == kNever || nowMs - c.sentMs + limits.intervalMs > limits.maxAgeMs;
    });
    nearCount = std::min(nearCount, std::max<std::int64_t>(0, left - due));
    choice.sent.insert(choice.sent.end(), rest.begin(), rest.begin() + nearCount);
    std::vector<Candidate> far(rest.begin() + nearCount, rest.end());
    std::stable_sort(far.begin(), far.end(),
                     [](const Candidate& a, const Candidate& b) { return a.sentMs < b.sentMs; });
    far.resize(
        static_cast<std::size_t>(std::min<std::int64_t>(left - nearCount, static_cast<std::int64_t>(far.size()))));
    choice.sent.insert(choice.sent.end(), far.begin(), far.end());
  }
  std::stable_partition(choice.sent.begin(), choice.sent.end(), [](const Candidate& c) { return c.isMonster(); });
  return choice;
}

}  // namespace meridian::server::batch

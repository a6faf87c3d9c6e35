// What a batch of reports carries when a crowd brings more than it has room for.

#include <gtest/gtest.h>

#include <vector>

#include "server/world/batch_policy.h"

namespace meridian::server {
namespace {

constexpr std::int64_t kBatchNow = 60'000;

// The policy never looks at what a candidate stands for, only at its kind.
struct BatchEntry {
  std::int64_t uid;
  double distance;
  std::int64_t sentMs;
  bool monster = false;
};

std::vector<batch::Candidate> batchCandidates(const std::vector<BatchEntry>& entries) {
  std::vector<batch::Candidate> out;
  for (const BatchEntry& e : entries) {
    batch::Subject what = e.monster ? batch::Subject{static_cast<World::Monster*>(nullptr)}
                                    : batch::Subject{static_cast<const World::Player*>(nullptr)};
    out.push_back({what, e.uid, e.distance, e.sentMs});
  }
  return out;
}

std::vector<std::int64_t> batchUids(const std::vector<batch::Candidate>& candidates) {
  std::vector<std::int64_t> out;
  for (const batch::Candidate& c : candidates) out.push_back(c.uid);
  return out;
}

// Players at distances 1, 2, ... with the given uids, last reported a second ago.
std::vector<BatchEntry> playersInARow(int count) {
  std::vector<BatchEntry> out;
  for (int i = 1; i <= count; ++i) out.push_back({i, static_cast<double>(i), kBatchNow - 1000});
  return out;
}

TEST(BatchPolicy, TheUrgentTheNearestAndTheLongestUnreportedGoAndTheFarthestOfACrowdAreLeftOut) {
  const std::int64_t never = batch::kNever;
  std::vector<BatchEntry> waiting = playersInARow(6);
  waiting[2].sentMs = kBatchNow - 2000;
  waiting[4].sentMs = kBatchNow - 3000;
  std::vector<BatchEntry> overdue = waiting;
  overdue[3].sentMs = overdue[5].sentMs = never;
  struct Case {
    const char* what;
    int room;
    std::vector<BatchEntry> urgent, rest;
    std::vector<std::int64_t> sent, crowdedOut;
  } cases[] = {
      {"all fit: as gathered, monsters first",
       5,
       {{1, 40, never}},
       {{2, 50, never, true}, {3, 10, never}, {4, 5, kBatchNow - 1000, true}},
       {2, 4, 1, 3},
       {}},
      // Room for 2 and 5 rounds: the nearest every batch, then the longest unreported.
      {"the nearest and then the longest unreported", 2, {}, waiting, {1, 5}, {}},
      {"those that would wait too long before the nearest", 2, {}, overdue, {4, 6}, {}},
      // 2 a batch over 5 batches carry 10 of the 12.
      {"the farthest beyond what the rounds carry", 2, {}, playersInARow(12), {1, 2}, {11, 12}},
      // Given out of order: the nearest, then of the longest unreported the nearer.
      {"among the longest unreported the nearer, monsters first",
       3,
       {},
       {{8, 8, kBatchNow - 2000},
        {6, 6, kBatchNow - 2000, true},
        {4, 4, kBatchNow - 2000},
        {2, 2, kBatchNow - 1000},
        {7, 7, kBatchNow - 1000, true},
        {5, 5, kBatchNow - 2000},
        {3, 3, kBatchNow - 2000, true},
        {1, 1, kBatchNow - 1000, true}},
       {1, 3, 4},
       {}},
      {"the urgent even past the room",
       1,
       {{1, 9, never}, {2, 8, never}, {3, 7, never, true}},
       {{4, 1, never}},
       {3, 1, 2},
       {4}},
  };
  for (const Case& c : cases) {
    batch::Limits limits;
    limits.room = c.room;
    batch::Choice choice = batch::choose(batchCandidates(c.urgent), batchCandidates(c.rest), limits, kBatchNow);
    EXPECT_EQ(batchUids(choice.sent), c.sent) << c.what;
    EXPECT_EQ(batchUids(choice.crowdedOut), c.crowdedOut) << c.what;
  }
}

TEST(BatchPolicy, ABatchHasTwoThirdsOfASecondsMessages) {
  WorldSettings settings;
  batch::Limits limits = batch::limitsOf(settings);
  EXPECT_EQ(limits.room, 100);
  EXPECT_EQ(limits.rounds(), 5);
  settings.updateIntervalMs = 0;  // at least a millisecond, and room for one
  limits = batch::limitsOf(settings);
  EXPECT_EQ(limits.room, 1);
  EXPECT_EQ(limits.rounds(), 5000);
}

}  // namespace
}  // namespace meridian::server

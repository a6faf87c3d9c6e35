#include "core/record_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "support/engine_test.h"

namespace meridian {
namespace {

struct Told {
  int id;
  std::uint64_t lastReport;
};

class RecordBounds : public testing::EngineTest {};

TEST_F(RecordBounds, TheRecordsToldOfLongestAgoGoFirstAndTheSparedStay) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> stamps;  // record i has id i
    std::size_t most;
    std::set<int> spared;
    std::vector<int> kept, dropped;
  };
  const Case cases[] = {
      {"within the bound", {3, 1, 2}, 3, {}, {0, 1, 2}, {}},
      {"one over", {3, 1, 2}, 2, {}, {0, 2}, {1}},
      {"far over, in one pass", {5, 1, 4, 2, 3, 6}, 2, {}, {0, 5}, {1, 3, 4, 2}},
      {"a tie goes by the list", {1, 1, 1}, 1, {}, {2}, {0, 1}},
      {"the spared stay", {1, 2, 3}, 1, {0}, {0}, {1, 2}},
      {"only the spared left", {1, 2}, 0, {0, 1}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::shared_ptr<Told>> list;
    for (std::size_t i = 0; i < c.stamps.size(); ++i) list.push_back(std::make_shared<Told>(Told{int(i), c.stamps[i]}));
    std::vector<int> kept, dropped;
    records::keepWithin(
        list, c.most, records::Kind::Monsters, [&](const Told& t) { return c.spared.contains(t.id); },
        [&](const std::shared_ptr<Told>& gone) {
          // Out of the list by the time it is handed over.
          for (const auto& held : list) EXPECT_NE(held, gone);
          dropped.push_back(gone->id);
        });
    for (const auto& held : list) kept.push_back(held->id);
    EXPECT_EQ(kept, c.kept);
    std::sort(dropped.begin(), dropped.end());
    std::vector<int> expected = c.dropped;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dropped, expected);
  }
}

TEST_F(RecordBounds, DropsAreToldAtTheFirstAndEveryThousandth) {
  records::noteDropped(records::Kind::Players, 2000, 1);
  records::noteDropped(records::Kind::Players, 2000, 998);
  records::noteDropped(records::Kind::Players, 2000, 1);
  records::noteDropped(records::Kind::Players, 2000, 5);
  records::noteDropped(records::Kind::Effects, 200, 1);
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(log.contains(LogLevel::Warning,
                           "The server told of more players than the 2000 kept: 1 dropped so far, those told of "
                           "longest ago"));
  EXPECT_TRUE(
      log.contains("The server told of more players than the 2000 kept: 1000 dropped so far, those told of "
                   "longest ago"));
  EXPECT_TRUE(
      log.contains("The server told of more effects than the 200 kept: 1 dropped so far, those told of "
                   "longest ago"));
  // A new session counts afresh.
  Engine::reset();
  log.clear();
  records::noteDropped(records::Kind::Players, 2000, 1);
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace meridian

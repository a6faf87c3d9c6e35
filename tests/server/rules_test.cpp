// The rules the world applies to what clients ask for: names, e-mail addresses,
// level-ups, attempt counting, and the ground's heights and chunks.

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "server/game/rate_limiter.h"
#include "server/store/names.h"
#include "server/world/rng.h"
#include "server/world/rules.h"
#include "server/world/terrain.h"

namespace meridian::server {
namespace {

TEST(Rng, BetweenStaysInItsRangeToTheWidest) {
  Rng rng(5);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    const int v = rng.between(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
  // The width of the whole int range does not fit an int.
  for (int i = 0; i < 100; ++i) rng.between(INT_MIN, INT_MAX);
  EXPECT_EQ(rng.between(INT_MAX, INT_MAX), INT_MAX);
}

// Calls the rule functions directly with literal inputs, with no server, socket or database behind
// them, and checks their results. Time in the attempt counter is passed in as a plain number, so
// nothing waits. The tests share no state and can run in any order. Where a loop covers several
// inputs, most checks print the input, since the line number alone would not say which one failed.
TEST(Names, UserNames) {
  for (const char* ok : {"al", "o'neil", "100%", "a_c", "Zoë", "Renée", "\"q\"", "';--"}) {
    EXPECT_TRUE(names::validUserName(ok)) << ok;
  }
  // "\xC3" is a UTF-8 lead byte with nothing after it and "\xC0\xAF" an overlong form, so the
  // bytes must be decoded strictly. The no-break space is valid UTF-8 but still counts as a space.
  // The last name has 33 characters, one of the ways to be too long.
  for (const char* bad : {"", "a", "bob smith", "tab\there", "line\nbreak", "\xC3", "\xC0\xAF", "nbsp\xC2\xA0x",
                          "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(names::validUserName(bad)) << bad;
  }
}

TEST(Names, CharacterNamesAreTrimmedAndSillyOnesRefused) {
  EXPECT_EQ(names::characterName("  Bob the Bold "), "Bob the Bold");
  EXPECT_EQ(names::characterName("'; DROP TABLE characters;--"), "'; DROP TABLE characters;--");
  EXPECT_EQ(names::characterName("Åsa"), "Åsa");
  // Outer spaces are trimmed before judging, so "   " becomes empty. Single inner spaces are fine,
  // as in "Bob the Bold", but the double one in "a  b" is refused rather than collapsed.
  for (const char* silly : {"", "   ", "B", "!!!", "--", "two\nlines", "tab\tbed", "a  b", "\xFF\xFE",
                            "an overly long name that goes on and on"}) {
    EXPECT_FALSE(names::characterName(silly)) << silly;
  }
}

TEST(Names, EmailAddresses) {
  for (const char* ok : {"a.b@example.org", "x@y.co", "first+tag@mail.example.com", "me@10.0.0.1", "zoë@exämple.de"}) {
    EXPECT_TRUE(names::validEmail(ok)) << ok;
  }
  for (const char* bad :
       {"", "plain", "@example.org", "me@", "me@example", "me@@example.org", "me@exa mple.org", "me@example.c",
        "me@-x.org", ".me@example.org", "a..b@example.org", "me@example.o2", "me@300.0.0.1.org1"}) {
    EXPECT_FALSE(names::validEmail(bad)) << bad;
  }
}

TEST(LevelUp, NeedsMoreExperienceThanTheNextLevelAndExactlyFiveMorePoints) {
  using rules::LevelUpCheck;
  const rules::Attributes now{10, 10, 10, 10};
  const int enough = rules::nextLevelXp(1) + 1;
  struct Case {
    int level, xp;
    rules::Attributes wanted;
    LevelUpCheck expected;
  };
  // The present points add up to 40, so a valid wish adds up to 45: 13+10+10+12. A wish of 16, 9,
  // 10, 10 also makes 45 but takes a point away. Lowering is reported ahead of a wrong total, as
  // the row with the large negative number shows. Two values of 2'147'483'647 do not fit a 32-bit
  // sum, so the total needs a wider type.
  const Case cases[] = {
      {1, enough, {13, 10, 10, 12}, LevelUpCheck::Accepted},
      {1, enough, {15, 10, 10, 10}, LevelUpCheck::Accepted},
      {1, rules::nextLevelXp(1), {13, 10, 10, 12}, LevelUpCheck::NotEnoughExperience},  // equal is not more
      {1, enough, {13, 10, 10, 11}, LevelUpCheck::WrongTotal},
      {1, enough, {13, 10, 10, 13}, LevelUpCheck::WrongTotal},
      {1, enough, {16, 9, 10, 10}, LevelUpCheck::AttributeLowered},
      {rules::kMaxLevel, 1'000'000'000, {15, 10, 10, 10}, LevelUpCheck::AtMaxLevel},
      {1, enough, {2'147'483'647, 10, 10, -2'147'483'000}, LevelUpCheck::AttributeLowered},
      {1, enough, {2'147'483'647, 2'147'483'647, 10, 10}, LevelUpCheck::WrongTotal},  // no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::checkLevelUp(c.level, c.xp, now, c.wanted), c.expected)
        << c.level << " " << c.xp << " " << c.wanted.strength << "," << c.wanted.agility << "," << c.wanted.mind << ","
        << c.wanted.vitality;
  }
  EXPECT_LT(rules::nextLevelXp(1), rules::nextLevelXp(2));
}

TEST(RateLimiter, CountsWithinASlidingWindow) {
  RateLimiter limit(3, 1000);
  // Asking whether a key is blocked does not count as an attempt; only record does. The third
  // attempt is therefore still allowed, and the key is blocked from then on.
  for (int t : {0, 100, 200}) {
    EXPECT_FALSE(limit.blocked("k", t));
    limit.record("k", t);
  }
  EXPECT_TRUE(limit.blocked("k", 300));
  EXPECT_FALSE(limit.blocked("other", 300));
  // The attempt at 0 is 999 old here and still counts. At 1000 its age equals the window and it
  // drops out, leaving two of the three.
  EXPECT_TRUE(limit.blocked("k", 999));
  EXPECT_FALSE(limit.blocked("k", 1000));  // the first has left the window
  limit.clear("k");
  EXPECT_FALSE(limit.blocked("k", 1000));
  limit.record("gone", 0);
  limit.prune(5000);
  EXPECT_EQ(limit.keys(), 0u);
}

TEST(Terrain, ChunksHaveUniqueNonZeroIdsAndCornersOnTheGrid) {
  std::set<std::int32_t> ids;
  // The indices are hundredths of a degree and include both ends of each range. The full grid has
  // 18,000 rows by 36,000 columns, 648 million chunks, which fits a positive 32-bit id.
  for (int lat : {-9000, -4737, -1, 0, 1, 4736, 4737, 8999}) {
    for (int lon : {-18000, -854, -1, 0, 1, 853, 854, 17999}) {
      std::int32_t id = terrain::chunkId({lat, lon});
      EXPECT_NE(id, 0);
      EXPECT_GT(id, 0);
      EXPECT_TRUE(ids.insert(id).second) << lat << "," << lon;
    }
  }
  auto key = terrain::chunkAt({47.3769, 8.5417});
  EXPECT_EQ(key.latitudeIndex, 4737);
  EXPECT_EQ(key.longitudeIndex, 854);
  // Indices round down, not towards zero: -33.871 gives -3387.1 and so -3388. Truncation would
  // make the chunks on either side of zero share an index.
  auto south = terrain::chunkAt({-33.871, -151.2});
  EXPECT_EQ(south.latitudeIndex, -3388);
  EXPECT_EQ(south.longitudeIndex, -15120);
  EXPECT_DOUBLE_EQ(terrain::corner(key).latitude, 47.37);
}

TEST(Terrain, TheChunksAroundAPlayerWrapAtTheDateLineAndStopAtThePoles) {
  auto around = terrain::chunksAround({4737, 854});
  ASSERT_EQ(around.size(), 9u);
  EXPECT_EQ(around.front(), (terrain::ChunkKey{4737, 854})) << "the chunk underfoot first";
  for (const auto& k : around) EXPECT_TRUE(terrain::adjacent(k, {4737, 854}));
  EXPECT_FALSE(terrain::adjacent({4737, 856}, {4737, 854}));

  // One column east of 17999 is -18000, so the neighbour must be found by wrapping, not by adding
  // one.
  auto dateLine = terrain::chunksAround({0, 17999});
  EXPECT_NE(std::find(dateLine.begin(), dateLine.end(), terrain::ChunkKey{0, -18000}), dateLine.end());
  EXPECT_TRUE(terrain::adjacent({0, -18000}, {0, 17999}));
  EXPECT_EQ(terrain::chunksAround({8999, 0}).size(), 6u) << "nothing north of the pole's row";
}

TEST(Terrain, HeightsAreDeterministicAndNeighboursShareTheirBorder) {
  terrain::ChunkKey a{4737, 854}, east{4737, 855}, north{4738, 854};
  auto ha = terrain::chunkHeights(a);
  ASSERT_EQ(ha.size(), 151u * 151u);
  EXPECT_EQ(ha, terrain::chunkHeights(a));
  auto he = terrain::chunkHeights(east), hn = terrain::chunkHeights(north);
  // Heights are stored column by column: row 2 of column 1 is at 1 * 151 + 2 = 153. Rows run north
  // and columns east, which is why column 150 meets the eastern chunk's column 0 and row 150 the
  // northern chunk's row 0.
  auto at = [](const std::vector<std::int16_t>& h, int row, int column) { return h[column * 151 + row]; };
  for (int i = 0; i < 151; ++i) {
    EXPECT_EQ(at(ha, i, 150), at(he, i, 0)) << "row " << i;
    EXPECT_EQ(at(ha, 150, i), at(hn, 0, i)) << "column " << i;
  }
  auto [lo, hi] = std::minmax_element(ha.begin(), ha.end());
  EXPECT_LT(*lo, *hi) << "the ground is not flat";
  EXPECT_GT(*lo, 0);
  EXPECT_LT(*hi, 7000);
}

TEST(Terrain, TheReportedCornerKeepsTheClientsChunkKeysApart) {
  // The client keys a chunk by the hundredths of its corner, truncated; 47.35 and 47.36
  // exactly would both give 35.
  std::set<int> keys;
  for (int i = 4730; i < 4740; ++i) {
    // The nudge lifts the corner just above its hundredth, so a double slightly below 47.36 no
    // longer truncates to 35. The ten corners then give ten different keys.
    double corner = terrain::corner({i, 0}).latitude + terrain::kCornerNudgeDegrees;
    keys.insert(static_cast<int>(std::fmod(corner, 1.0) * 100.0));
  }
  EXPECT_EQ(keys.size(), 10u);
}

}  // namespace
}  // namespace meridian::server

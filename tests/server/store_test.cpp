// The server's database: accounts and their hashes, characters, items and quests,
// kept across a reopen.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "server/store/password_hash.h"
#include "server/store/store.h"
#include "support/temp_dir.h"

namespace meridian::server::store {
namespace {

using meridian::testing::TempDir;

// Exercises Store on a real SQLite file, together with the functions that hash and verify
// passwords. Data hangs together by ids: an account owns characters, a character's inventoryUid
// leads to its items, and its uid to its quests. Several tests close one Store and open another on
// the same path, so that what they check comes from disk and not from memory. Where hashing is not
// the point, the plain text "h" serves as the stored hash.
constexpr const char* kDigest = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";

// The framework builds a new fixture for each test, so each gets its own empty directory. Within a
// test file() gives the same path each time, which is what makes reopening work. The tests open
// the Store themselves because its lifetime is often what they check.
class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir.path() / "meridian.db"; }
  TempDir dir;
};

TEST_F(StoreTest, AccountsSurviveAReopenAndNamesAreUniqueWithoutRegardToCase) {
  {
    Store s(file());
    EXPECT_EQ(s.schemaVersion(), Store::kSchemaVersion);
    EXPECT_EQ(s.journalMode(), "wal");
    EXPECT_TRUE(s.createAccount("Alice", "alice@example.org", hashPassword(kDigest, 1000)));
    // A taken name is an ordinary result, reported as false, whereas using a closed store throws.
    EXPECT_FALSE(s.createAccount("alice", "other@example.org", hashPassword(kDigest, 1000)));
    s.close();
    EXPECT_THROW(s.findAccount("Alice"), StoreError);
  }
  Store s(file());
  // The search ignores case, but the account keeps the spelling it was created with.
  auto a = s.findAccount("ALICE");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->userName, "Alice");
  EXPECT_EQ(a->email, "alice@example.org");
  EXPECT_TRUE(verifyPassword(kDigest, a->passwordHash));
  EXPECT_FALSE(s.findAccount("Bob"));
}

TEST_F(StoreTest, PasswordHashesAreSaltedSlowAndNeverTheDigest) {
  std::string a = hashPassword(kDigest, 1000), b = hashPassword(kDigest, 1000);
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find(kDigest), std::string::npos);
  // rfind from position 0 can only match at the start. The iteration count is part of the stored
  // text, so verifyPassword needs nothing but the digest and that text.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(verifyPassword(kDigest, a));
  EXPECT_FALSE(verifyPassword("2ffdd615221bf3175766498b7c302ef35a7b2d99", a));
  // A stored value that cannot be parsed, here with "x" for the count, fails as a wrong password
  // would and does not throw.
  EXPECT_FALSE(verifyPassword(kDigest, "pbkdf2-sha256$x$AAAA$AAAA"));
  EXPECT_FALSE(verifyPassword(kDigest, "plain"));
  EXPECT_FALSE(verifyPassword(kDigest, kDigest));
  EXPECT_FALSE(verifyNothing(kDigest, 1000));
  EXPECT_TRUE(isDigest(kDigest));
  // Only lower-case hex counts as a digest; the same digits in capitals are refused.
  EXPECT_FALSE(isDigest("2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"));
  EXPECT_FALSE(isDigest("short"));

  // Nothing of the digest reaches the file or its journal.
  {
    Store s(file());
    s.createAccount("carol", "c@example.org", hashPassword(kDigest, 1000));
    s.close();
  }
  // With write-ahead logging, fresh rows may sit in the -wal file before they reach the main one,
  // so both are searched.
  for (const char* name : {"meridian.db", "meridian.db-wal"}) {
    std::string bytes = TempDir::read(dir.path() / name);
    EXPECT_EQ(bytes.find(kDigest), std::string::npos) << name;
  }
}

TEST_F(StoreTest, NamesFullOfSqlAreStoredAndFoundLiterally) {
  Store s(file());
  const std::vector<std::string> users = {"o'neil", "';DROP_TABLE_accounts;--", "100%", "a_c", "\"quoted\""};
  for (const std::string& u : users) EXPECT_TRUE(s.createAccount(u, "x@example.org", "h")) << u;
  for (const std::string& u : users) {
    auto a = s.findAccount(u);
    ASSERT_TRUE(a) << u;
    EXPECT_EQ(a->userName, u);
  }
  EXPECT_FALSE(s.findAccount("abc"));  // "_" is no wildcard
  EXPECT_FALSE(s.findAccount("100"));  // nor "%"

  auto account = s.findAccount("o'neil")->id;
  const std::vector<std::string> characters = {"'; DROP TABLE characters;--", "Robert'); DELETE FROM items;--",
                                               "50% off", "under_score"};
  for (const std::string& n : characters) {
    auto c = s.createCharacter(account, n, {{"Bread", "Consumable", 1, false}}, 1);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(s.findCharacter(account, n)->name, n);
    // The one starting item is still there after each insert, including the name that contains a
    // DELETE on items.
    EXPECT_EQ(s.items(c->inventoryUid).size(), 1u);
  }
  // Would find "under_score" if "_" matched any character.
  EXPECT_FALSE(s.findCharacter(account, "underXscore"));
  EXPECT_EQ(s.characters(account).size(), characters.size());
}

TEST_F(StoreTest, CharactersKeepTheirProgressAcrossAReopen) {
  std::int64_t uid = 0;
  {
    Store s(file());
    s.createAccount("dave", "d@example.org", "h");
    s.createAccount("erin", "e@example.org", "h");
    auto dave = s.findAccount("dave")->id, erin = s.findAccount("erin")->id;
    auto c = s.createCharacter(dave, "Thorn", {{"Bread", "Consumable", 3, false}, {"Sword", "Weapon", 1, true}}, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->level, 1);
    EXPECT_FALSE(c->hp);
    // Refused although the account is another and only the case differs; "Briar" then succeeds for
    // the same account.
    EXPECT_FALSE(s.createCharacter(erin, "THORN", {}, 100)) << "names are unique over all accounts";
    EXPECT_TRUE(s.createCharacter(erin, "Briar", {}, 50));
    uid = c->uid;
    // These changes touch only the copy in memory until saveCharacter writes them.
    c->strength = 13;
    c->vitality = 12;
    c->level = 2;
    c->xp = 140;
    c->kills = 4;
    c->colorInt = 3;
    c->hp = 42.5;
    c->latitude = 47.5;
    c->longitude = -8.25;
    c->lastPlayed = 200;
    s.saveCharacter(*c);
    s.close();
  }
  Store s(file());
  auto c = s.character(uid);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "Thorn");
  EXPECT_EQ(c->strength, 13);
  EXPECT_EQ(c->vitality, 12);
  EXPECT_EQ(c->level, 2);
  EXPECT_EQ(c->xp, 140);
  EXPECT_EQ(c->kills, 4);
  EXPECT_EQ(c->colorInt, 3);
  // 42.5, 47.5 and -8.25 are exact in binary, so plain equality is enough after the round trip.
  EXPECT_EQ(c->hp, 42.5);
  EXPECT_EQ(c->latitude, 47.5);
  EXPECT_EQ(c->longitude, -8.25);
  auto items = s.items(c->inventoryUid);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Bread");
  EXPECT_EQ(items[0].count, 3);
  EXPECT_TRUE(items[1].equipped);
  // The one played last comes first.
  auto account = c->accountId;
  EXPECT_EQ(s.characters(account).front().uid, uid);
}

TEST_F(StoreTest, ItemsStackByNameAndQuestsListOnlyOpenStages) {
  Store s(file());
  s.createAccount("fay", "f@example.org", "h");
  auto c = *s.createCharacter(s.findAccount("fay")->id, "Fay", {}, 1);
  Item pelt = s.addItem(c.inventoryUid, {"Wolf Pelt", "Crafting", 1, false});
  Item ore = s.addItem(c.inventoryUid, {"Iron Ore", "Crafting", 2, false});
  Item again = s.addItem(c.inventoryUid, {"Wolf Pelt", "Crafting", 2, false});
  // The second pelt joins the first stack: the returned item has the old uid and the new total, 1
  // + 2 = 3.
  EXPECT_EQ(again.uid, pelt.uid);
  EXPECT_EQ(again.count, 3);
  Item worn = s.addItem(c.inventoryUid, {"Wolf Pelt", "Crafting", 1, true});
  EXPECT_NE(worn.uid, pelt.uid) << "an equipped item is a stack of its own";
  auto items = s.items(c.inventoryUid);
  ASSERT_EQ(items.size(), 3u);
  // Items come in the order their stacks began, so adding to the pelts does not move them behind
  // the ore.
  EXPECT_EQ(items[0].uid, pelt.uid);
  EXPECT_EQ(items[1].uid, ore.uid);
  EXPECT_EQ(items[2].uid, worn.uid);

  QuestProgress a = s.createQuest(c.uid, 1, 47.1, 8.1, 10);
  QuestProgress b = s.createQuest(c.uid, 2, 47.2, 8.2, 11);
  // Completing a stage takes effect with saveQuest. It then drops out of openQuests, while the
  // other stays, with its count of 1 and its place.
  a.countDone = 3;
  a.completed = true;
  a.completedAt = 20;
  s.saveQuest(a);
  b.countDone = 1;
  s.saveQuest(b);
  auto open = s.openQuests(c.uid);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].uid, b.uid);
  EXPECT_EQ(open[0].templateId, 2);
  EXPECT_EQ(open[0].countDone, 1);
  EXPECT_DOUBLE_EQ(open[0].placeLatitude, 47.2);
}

TEST_F(StoreTest, RefusesADatabaseFromANewerServer) {
  { Store s(file()); }
  // Opens the file directly, past Store, to set a version that Store itself would not write.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  // This connection is closed first so that the failure below comes from the version and not from
  // a second user of the file.
  sqlite3_close(db);
  EXPECT_THROW(Store s(file()), StoreError);
}

}  // namespace
}  // namespace meridian::server::store

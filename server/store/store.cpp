#include "server/store/store.h"

#include "server/store/names.h"

#include <set>

namespace meridian::server::store {
namespace {

// The version 1 tables, run at every start and therefore all IF NOT EXISTS. That clause never
// alters an existing table, so a new column belongs in a migration step: added here, it would be
// missing from old databases, and user_key or name_key here would make the ALTER TABLE below fail
// on new ones.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id INTEGER PRIMARY KEY,"
    " user_name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " email TEXT NOT NULL,"
    " password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS inventories ("
    " uid INTEGER PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS characters ("
    " uid INTEGER PRIMARY KEY,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " inventory_uid INTEGER NOT NULL UNIQUE REFERENCES inventories(uid),"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " strength INTEGER NOT NULL, agility INTEGER NOT NULL, mind INTEGER NOT NULL, vitality INTEGER NOT NULL,"
    " level INTEGER NOT NULL, xp INTEGER NOT NULL, kills INTEGER NOT NULL, color INTEGER NOT NULL,"
    " hp REAL, latitude REAL, longitude REAL,"
    " last_played INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS characters_by_account ON characters(account_id)",
    "CREATE TABLE IF NOT EXISTS items ("
    " uid INTEGER PRIMARY KEY,"
    " inventory_uid INTEGER NOT NULL REFERENCES inventories(uid),"
    " name TEXT NOT NULL, type_name TEXT NOT NULL,"
    " count INTEGER NOT NULL, equipped INTEGER NOT NULL, slot INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS items_by_inventory ON items(inventory_uid, slot)",
    "CREATE TABLE IF NOT EXISTS quest_progress ("
    " uid INTEGER PRIMARY KEY,"
    " character_uid INTEGER NOT NULL REFERENCES characters(uid),"
    " template INTEGER NOT NULL, count_done INTEGER NOT NULL,"
    " completed INTEGER NOT NULL, failed INTEGER NOT NULL,"
    " started_at INTEGER NOT NULL, completed_at INTEGER NOT NULL,"
    " place_latitude REAL NOT NULL, place_longitude REAL NOT NULL)",
    "CREATE INDEX IF NOT EXISTS quests_by_character ON quest_progress(character_uid, completed)",
};

// Version 2: names are unique by their confusable skeleton (names::uniquenessKey).
constexpr const char* kKeyColumns[] = {
    "ALTER TABLE accounts ADD COLUMN user_key TEXT",
    "ALTER TABLE characters ADD COLUMN name_key TEXT",
};
// ALTER TABLE in SQLite cannot add a UNIQUE column, so uniqueness comes from these indexes, built
// after the keys are filled in.
constexpr const char* kKeyIndexes[] = {
    "CREATE UNIQUE INDEX accounts_by_key ON accounts(user_key)",
    "CREATE UNIQUE INDEX characters_by_key ON characters(name_key)",
};

// readCharacter reads these columns by position, from uid at 0 to last_played at 15. Change the
// order or number of columns in both places together.
constexpr const char* kCharacterColumns =
    "uid, account_id, inventory_uid, name, strength, agility, mind, vitality, level, xp, kills, color, hp, latitude,"
    " longitude, last_played";

Character readCharacter(const Statement& s) {
  Character c;
  c.uid = s.integer(0);
  c.accountId = s.integer(1);
  c.inventoryUid = s.integer(2);
  c.name = s.text(3);
  c.strength = static_cast<int>(s.integer(4));
  c.agility = static_cast<int>(s.integer(5));
  c.mind = static_cast<int>(s.integer(6));
  c.vitality = static_cast<int>(s.integer(7));
  c.level = static_cast<int>(s.integer(8));
  c.xp = static_cast<int>(s.integer(9));
  c.kills = static_cast<int>(s.integer(10));
  c.colorInt = static_cast<int>(s.integer(11));
  // These three columns may be NULL, which becomes an empty optional and not 0, itself a valid
  // latitude or longitude.
  c.hp = s.optionalReal(12);
  c.latitude = s.optionalReal(13);
  c.longitude = s.optionalReal(14);
  c.lastPlayed = s.integer(15);
  return c;
}

// The order matches both the column numbers in readItem and the order of the fields in Item, which
// is initialized by position.
constexpr const char* kItemColumns = "uid, inventory_uid, name, type_name, count, equipped, slot";

Item readItem(const Statement& s) {
  return Item{s.integer(0),
              s.integer(1),
              s.text(2),
              s.text(3),
              static_cast<int>(s.integer(4)),
              s.integer(5) != 0,
              static_cast<int>(s.integer(6))};
}

// Read by position in readQuest, uid at 0 to place_longitude at 9.
constexpr const char* kQuestColumns =
    "uid, character_uid, template, count_done, completed, failed, started_at, completed_at, place_latitude,"
    " place_longitude";

QuestProgress readQuest(const Statement& s) {
  QuestProgress q;
  q.uid = s.integer(0);
  q.characterUid = s.integer(1);
  q.templateId = static_cast<int>(s.integer(2));
  q.countDone = static_cast<int>(s.integer(3));
  q.completed = s.integer(4) != 0;
  q.failed = s.integer(5) != 0;
  q.startedAt = s.integer(6);
  q.completedAt = s.integer(7);
  q.placeLatitude = s.real(8);
  q.placeLongitude = s.real(9);
  return q;
}

// Rewinds a statement when the scope that used it ends, also on an exception.
class Use {
 public:
  explicit Use(Statement& s) : s_(s) {}
  // A SELECT left after its first row, as in findAccount, would otherwise stay active and keep its
  // read transaction open. Two Uses of one statement must not overlap, since the inner one would
  // rewind and unbind the outer.
  ~Use() { s_.reset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Statement* operator->() { return &s_; }
  Statement& operator*() { return s_; }

 private:
  Statement& s_;
};

std::string sql(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  std::string out(a);
  out += b;
  out += c;
  return out;
}

}  // namespace

struct Store::Prepared {
  explicit Prepared(Database& db)
      : insertAccount(
            db.prepare("INSERT INTO accounts (user_name, email, password_hash, user_key) VALUES (?1, ?2, ?3, ?4)")),
        accountByKey(db.prepare("SELECT 1 FROM accounts WHERE user_key = ?1")),
        findAccount(db.prepare("SELECT id, user_name, email, password_hash FROM accounts WHERE user_name = ?1")),
        updateHash(db.prepare("UPDATE accounts SET password_hash = ?2 WHERE id = ?1")),
        insertInventory(db.prepare("INSERT INTO inventories DEFAULT VALUES")),
        insertCharacter(db.prepare(
            "INSERT INTO characters (account_id, inventory_uid, name, strength, agility, mind, vitality, level, xp,"
            " kills, color, hp, latitude, longitude, last_played, name_key)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)")),
        charactersOf(db.prepare(sql("SELECT ", kCharacterColumns,
                                    " FROM characters WHERE account_id = ?1 ORDER BY last_played DESC, uid DESC"))),
        characterByName(
            db.prepare(sql("SELECT ", kCharacterColumns, " FROM characters WHERE account_id = ?1 AND name = ?2"))),
        characterByUid(db.prepare(sql("SELECT ", kCharacterColumns, " FROM characters WHERE uid = ?1"))),
        saveCharacter(db.prepare(
            "UPDATE characters SET strength = ?2, agility = ?3, mind = ?4, vitality = ?5, level = ?6, xp = ?7,"
            " kills = ?8, color = ?9, hp = ?10, latitude = ?11, longitude = ?12, last_played = ?13 WHERE uid = ?1")),
        itemsOf(db.prepare(sql("SELECT ", kItemColumns, " FROM items WHERE inventory_uid = ?1 ORDER BY slot, uid"))),
        findStack(db.prepare(sql("SELECT ", kItemColumns,
                                 " FROM items WHERE inventory_uid = ?1 AND name = ?2 AND type_name = ?3"
                                 " AND equipped = 0 ORDER BY slot LIMIT 1"))),
        growStack(db.prepare("UPDATE items SET count = count + ?2 WHERE uid = ?1")),
        nextSlot(db.prepare("SELECT COALESCE(MAX(slot) + 1, 0) FROM items WHERE inventory_uid = ?1")),
        insertItem(db.prepare("INSERT INTO items (inventory_uid, name, type_name, count, equipped, slot) VALUES (?1, "
                              "?2, ?3, ?4, ?5, ?6)")),
        itemByUid(db.prepare(sql("SELECT ", kItemColumns, " FROM items WHERE uid = ?1"))),
        insertQuest(
            db.prepare("INSERT INTO quest_progress (character_uid, template, count_done, completed, failed, started_at,"
                       " completed_at, place_latitude, place_longitude) VALUES (?1, ?2, 0, 0, 0, ?3, 0, ?4, ?5)")),
        saveQuest(db.prepare("UPDATE quest_progress SET count_done = ?2, completed = ?3, failed = ?4, started_at = ?5,"
                             " completed_at = ?6, place_latitude = ?7, place_longitude = ?8 WHERE uid = ?1")),
        openQuests(db.prepare(sql("SELECT ", kQuestColumns,
                                  " FROM quest_progress WHERE character_uid = ?1 AND completed = 0 ORDER BY uid"))),
        schemaVersion(db.prepare("SELECT version FROM schema_version")) {}

  Statement insertAccount, accountByKey, findAccount, updateHash;
  Statement insertInventory, insertCharacter, charactersOf, characterByName, characterByUid, saveCharacter;
  Statement itemsOf, findStack, growStack, nextSlot, insertItem, itemByUid;
  Statement insertQuest, saveQuest, openQuests;
  Statement schemaVersion;
};

Store::Store(const std::filesystem::path& file) : db_(file) {
  // Must come first: the statements name user_key and name_key, and compiling them fails while
  // those columns are missing.
  migrate();
  prepared_ = std::make_unique<Prepared>(db_);
}

Store::~Store() { prepared_.reset(); }

Store::Prepared& Store::prepared() {
  // Reached after close(), when the statements are gone.
  if (!prepared_) throw StoreError("the store is closed", 21 /* SQLITE_MISUSE */);
  return *prepared_;
}

void Store::migrate() {
  // Schema changes are transactional in SQLite, so an exception anywhere below leaves the database
  // as it was found.
  Database::Transaction t(db_);
  for (const char* statement : kSchema) db_.exec(statement);
  Statement version = db_.prepare("SELECT MAX(version), COUNT(*) FROM schema_version");
  version.step();
  // The aggregates return one row even for an empty table, where MAX is NULL, so the count
  // decides. A new file has no version row and counts as 1: it gets the version 1 tables above and
  // then passes through addNameKeys like an old one. A recorded 2 skips that step.
  const std::int64_t found = version.integer(1) == 0 ? 1 : version.integer(0);
  if (found > kSchemaVersion) {
    throw StoreError("the database has schema version " + std::to_string(found) + ", newer than this server's " +
                         std::to_string(kSchemaVersion),
                     1);
  }
  // Finalizes the SELECT, which was stepped only once, so that it is not still reading while the
  // schema changes.
  version = Statement();
  if (found < 2) addNameKeys();
  // Replacing whatever was there leaves exactly one row, the one schemaVersion() reads.
  db_.exec("DELETE FROM schema_version");
  db_.prepare("INSERT INTO schema_version (version) VALUES (?1)").bind(1, kSchemaVersion).run();
  t.commit();
}

void Store::addNameKeys() {
  // The order matters: add the columns, fill them for existing rows, then build the unique
  // indexes, which fail if two keys are equal.
  for (const char* statement : kKeyColumns) db_.exec(statement);
  // Names saved before they were compared by skeleton may already look alike; the
  // later ones keep a key of their own (a line feed never occurs in a name) and stay
  // usable, while no new look-alike of either is accepted.
  auto fill = [&](const char* select, const char* update) {
    // All rows are read and the SELECT is finalized before the first update, so the table is not
    // changed while it is being walked.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
      Statement s = db_.prepare(select);
      while (s.step()) rows.emplace_back(s.integer(0), s.text(1));
    }
    std::set<std::string> seen;
    Statement u = db_.prepare(update);
    for (const auto& [id, name] : rows) {
      std::string key = names::uniquenessKey(name);
      // If ids 3 and 7 share the key K, 3 keeps K and 7 gets K, a line feed and "7". The rows come
      // in id order, so the oldest keeps the plain key, and a new look-alike collides with that
      // one.
      if (!seen.insert(key).second) key += "\n" + std::to_string(id);
      u.bind(1, id).bind(2, key).run();
      // SQLite refuses to bind to a statement that has run and not been reset.
      u.reset();
    }
  };
  // Each call has its own set of seen keys, so an account and a character may share a name.
  fill("SELECT id, user_name FROM accounts ORDER BY id", "UPDATE accounts SET user_key = ?2 WHERE id = ?1");
  fill("SELECT uid, name FROM characters ORDER BY uid", "UPDATE characters SET name_key = ?2 WHERE uid = ?1");
  for (const char* statement : kKeyIndexes) db_.exec(statement);
}

int Store::schemaVersion() {
  Use s(prepared().schemaVersion);
  return s->step() ? static_cast<int>(s->integer(0)) : 0;
}

std::string Store::journalMode() { return db_.pragma("journal_mode"); }

bool Store::accountNameTaken(std::string_view userName) {
  // Looks for the key and not the spelling, so a look-alike of an existing name is taken too. The
  // answer can be outdated by the time of createAccount, whose unique index has the last word.
  Use s(prepared().accountByKey);
  s->bind(1, names::uniquenessKey(userName));
  return s->step();
}

bool Store::createAccount(std::string_view userName, std::string_view email, std::string_view passwordHash) {
  Use s(prepared().insertAccount);
  s->bind(1, userName).bind(2, email).bind(3, passwordHash).bind(4, names::uniquenessKey(userName));
  try {
    s->run();
  } catch (const StoreError& e) {
    // A clash of user_name or of user_key ends here; other errors go on to the caller.
    if (e.isConstraint()) return false;
    throw;
  }
  return true;
}

std::optional<Account> Store::findAccount(std::string_view userName) {
  Use s(prepared().findAccount);
  // The column's NOCASE collation applies, so "anna" finds "Anna", but a name that merely looks
  // alike is not found. The column is unique, so one step is enough.
  s->bind(1, userName);
  if (!s->step()) return std::nullopt;
  return Account{s->integer(0), s->text(1), s->text(2), s->text(3)};
}

void Store::updatePasswordHash(std::int64_t accountId, std::string_view passwordHash) {
  Use s(prepared().updateHash);
  // An unknown id matches no row and passes without an error.
  s->bind(1, accountId).bind(2, passwordHash).run();
}

std::optional<Character> Store::createCharacter(std::int64_t accountId, std::string_view name,
                                                const std::vector<NewItem>& startingItems, std::int64_t now) {
  Prepared& p = prepared();
  // Inventory, character and starting items are stored together or not at all.
  Database::Transaction t(db_);
  {
    // The inventory comes first because the character's row refers to it. The block rewinds the
    // statement before the transaction ends.
    Use s(p.insertInventory);
    s->run();
  }
  // Attributes not assigned here are inserted with the values Character is constructed with.
  Character c;
  c.accountId = accountId;
  c.inventoryUid = db_.lastInsertRowId();
  c.name = std::string(name);
  c.lastPlayed = now;
  {
    Use s(p.insertCharacter);
    s->bind(1, c.accountId).bind(2, c.inventoryUid).bind(3, c.name);
    s->bind(4, c.strength).bind(5, c.agility).bind(6, c.mind).bind(7, c.vitality);
    s->bind(8, c.level).bind(9, c.xp).bind(10, c.kills).bind(11, c.colorInt);
    s->bind(12, c.hp).bind(13, c.latitude).bind(14, c.longitude).bind(15, c.lastPlayed);
    // The key is computed from the same name that is stored; the two must stay in step for the
    // uniqueness check to hold.
    s->bind(16, names::uniquenessKey(c.name));
    try {
      s->run();
    } catch (const StoreError& e) {
      if (e.isConstraint()) return std::nullopt;  // the transaction rolls the inventory back
      throw;
    }
  }
  // Read before the items are added, as each inserted item changes the last row id.
  c.uid = db_.lastInsertRowId();
  // Goes through addItem, so equal unequipped entries merge: counts of 2 and 3 become one row of
  // 5.
  for (const NewItem& item : startingItems) addItem(c.inventoryUid, item);
  t.commit();
  return c;
}

std::vector<Character> Store::characters(std::int64_t accountId) {
  // The query puts the most recently played character first, and the higher uid first on a tie.
  Use s(prepared().charactersOf);
  s->bind(1, accountId);
  std::vector<Character> out;
  while (s->step()) out.push_back(readCharacter(*s));
  return out;
}

std::optional<Character> Store::findCharacter(std::int64_t accountId, std::string_view name) {
  Use s(prepared().characterByName);
  // The account is part of the condition, so another account's character of that name gives
  // nullopt.
  s->bind(1, accountId).bind(2, name);
  if (!s->step()) return std::nullopt;
  return readCharacter(*s);
}

std::optional<Character> Store::character(std::int64_t uid) {
  // Searches across all accounts, unlike findCharacter.
  Use s(prepared().characterByUid);
  s->bind(1, uid);
  if (!s->step()) return std::nullopt;
  return readCharacter(*s);
}

void Store::saveCharacter(const Character& c) {
  Use s(prepared().saveCharacter);
  // Name, account and inventory are not part of the update, so changes to them in c are not saved.
  // An empty hp, latitude or longitude overwrites the stored value with NULL.
  s->bind(1, c.uid).bind(2, c.strength).bind(3, c.agility).bind(4, c.mind).bind(5, c.vitality);
  s->bind(6, c.level).bind(7, c.xp).bind(8, c.kills).bind(9, c.colorInt).bind(10, c.hp);
  s->bind(11, c.latitude).bind(12, c.longitude).bind(13, c.lastPlayed);
  s->run();
}

std::vector<Item> Store::items(std::int64_t inventoryUid) {
  Use s(prepared().itemsOf);
  s->bind(1, inventoryUid);
  std::vector<Item> out;
  while (s->step()) out.push_back(readItem(*s));
  return out;
}

// Adds to an existing stack where it can and otherwise inserts a new row. It begins no transaction
// of its own, because createCharacter calls it inside one and SQLite does not nest BEGIN.
Item Store::addItem(std::int64_t inventoryUid, const NewItem& item) {
  Prepared& p = prepared();
  // Zero stands for no stack found; row ids that SQLite assigns in a new table start at 1.
  std::int64_t uid = 0;
  // An equipped item gets a row of its own, and findStack passes over equipped rows, so wearing
  // something never changes a stack.
  if (!item.equipped) {
    Use s(p.findStack);
    s->bind(1, inventoryUid).bind(2, item.name).bind(3, item.typeName);
    if (s->step()) uid = s->integer(0);
  }
  if (uid) {
    Use s(p.growStack);
    s->bind(1, uid).bind(2, item.count).run();
  } else {
    int slot = 0;
    {
      Use s(p.nextSlot);
      s->bind(1, inventoryUid);
      // One past the highest slot in use, or 0 for an empty inventory: slots 0, 1 and 4 give 5,
      // and gaps are not refilled.
      if (s->step()) slot = static_cast<int>(s->integer(0));
    }
    Use s(p.insertItem);
    s->bind(1, inventoryUid).bind(2, item.name).bind(3, item.typeName).bind(4, item.count).bind(5, item.equipped);
    s->bind(6, slot).run();
    uid = db_.lastInsertRowId();
  }
  // Read back from the table so that the result shows the whole stack: adding 2 to a stack of 5
  // returns a count of 7, in the slot the stack already had.
  Use s(p.itemByUid);
  s->bind(1, uid);
  if (!s->step()) throw StoreError("an item vanished while it was added", 1);
  return readItem(*s);
}

QuestProgress Store::createQuest(std::int64_t characterUid, int templateId, double placeLatitude, double placeLongitude,
                                 std::int64_t now) {
  Use s(prepared().insertQuest);
  s->bind(1, characterUid).bind(2, templateId).bind(3, now).bind(4, placeLatitude).bind(5, placeLongitude).run();
  QuestProgress q;
  q.uid = db_.lastInsertRowId();
  q.characterUid = characterUid;
  q.templateId = templateId;
  q.startedAt = now;
  q.placeLatitude = placeLatitude;
  q.placeLongitude = placeLongitude;
  return q;
}

void Store::saveQuest(const QuestProgress& q) {
  Use s(prepared().saveQuest);
  // The character and the template are fixed at creation and are not written again.
  s->bind(1, q.uid).bind(2, q.countDone).bind(3, q.completed).bind(4, q.failed).bind(5, q.startedAt);
  s->bind(6, q.completedAt).bind(7, q.placeLatitude).bind(8, q.placeLongitude).run();
}

std::vector<QuestProgress> Store::openQuests(std::int64_t characterUid) {
  // The query tests only the completed flag, so a failed quest is still listed as long as it is
  // not marked completed.
  Use s(prepared().openQuests);
  s->bind(1, characterUid);
  std::vector<QuestProgress> out;
  while (s->step()) out.push_back(readQuest(*s));
  return out;
}

void Store::close() {
  // The statements go first, or closing the connection would fail. Afterwards prepared() throws,
  // and a second close() does nothing.
  prepared_.reset();
  db_.close();
}

}  // namespace meridian::server::store

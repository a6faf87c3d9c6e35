#pragma once
// The server's lasting state in one SQLite file: accounts, characters, their
// inventories and items, and quest progress. Used from one thread (the server's I/O
// thread); every statement is prepared once and takes its values as parameters.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/sqlite.h"

namespace meridian::server::store {

struct Account {
  std::int64_t id = 0;
  std::string userName, email;
  std::string passwordHash;  // see password_hash.h; never the client's digest
};

struct Character {
  std::int64_t uid = 0, accountId = 0, inventoryUid = 0;
  std::string name;
  int strength = 10, agility = 10, mind = 10, vitality = 10;
  int level = 1, xp = 0, kills = 0;
  int colorInt = 1;
  std::optional<double> hp;                   // none: full health
  std::optional<double> latitude, longitude;  // last known position
  std::int64_t lastPlayed = 0;                // unix seconds
};

struct Item {
  std::int64_t uid = 0, inventoryUid = 0;
  std::string name, typeName;
  int count = 1;
  bool equipped = false;
  int slot = 0;  // display order within the inventory
};

struct NewItem {
  std::string name, typeName;
  int count = 1;
  bool equipped = false;
};

struct QuestProgress {
  std::int64_t uid = 0, characterUid = 0;
  int templateId = 0;
  int countDone = 0;
  bool completed = false, failed = false;
  std::int64_t startedAt = 0, completedAt = 0;  // unix seconds
  double placeLatitude = 0, placeLongitude = 0;
};

class Store {
 public:
  static constexpr int kSchemaVersion = 2;

  // Opens or creates the database; throws StoreError, also for a schema newer than this build's.
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int schemaVersion();
  std::string journalMode();

  // Accounts. A user name is found without regard to ASCII letter case, and is taken
  // when its uniqueness key (names::uniquenessKey: case, look-alike letters) is.
  // Returns false when the name is taken.
  bool createAccount(std::string_view userName, std::string_view email, std::string_view passwordHash);
  bool accountNameTaken(std::string_view userName);
  std::optional<Account> findAccount(std::string_view userName);
  void updatePasswordHash(std::int64_t accountId, std::string_view passwordHash);

  // Characters. Names are unique over all accounts by their uniqueness key.
  // Creates the character with an empty inventory that then receives `startingItems`;
  // none when the name is taken.
  std::optional<Character> createCharacter(std::int64_t accountId, std::string_view name,
                                           const std::vector<NewItem>& startingItems, std::int64_t now);
  // The account's characters, the one played last first.
  std::vector<Character> characters(std::int64_t accountId);
  std::optional<Character> findCharacter(std::int64_t accountId, std::string_view name);
  std::optional<Character> character(std::int64_t uid);
  // Writes attributes, level, experience, kills, colour, health, position and last-played time.
  void saveCharacter(const Character& c);

  // Items, in display order.
  std::vector<Item> items(std::int64_t inventoryUid);
  // Adds to the stack of the same name and type when there is one, else makes a new
  // stack at the end; returns the stack as it now is.
  Item addItem(std::int64_t inventoryUid, const NewItem& item);

  // Quest progress.
  QuestProgress createQuest(std::int64_t characterUid, int templateId, double placeLatitude, double placeLongitude,
                            std::int64_t now);
  void saveQuest(const QuestProgress& q);
  // Stages not yet completed, oldest first.
  std::vector<QuestProgress> openQuests(std::int64_t characterUid);

  // Runs f in one transaction: many writes, one commit. Rolled back when f throws.
  template <class F>
  void inTransaction(F&& f) {
    Database::Transaction t(db_);
    f();
    t.commit();
  }

  // Checkpoints and closes the file; later calls throw.
  void close();

 private:
  struct Prepared;
  void migrate();
  void addNameKeys();
  Prepared& prepared();
  Database db_;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace meridian::server::store

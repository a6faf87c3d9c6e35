#pragma once
// A thin owner of a SQLite connection and its prepared statements. Values only ever
// reach SQL through bound parameters.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace meridian::server::store {

// Creates `file` when missing and makes it readable and writable by its owner only.
void restrictToOwner(const std::filesystem::path& file);

class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  // The SQLite result code (extended codes included).
  int code() const { return code_; }
  bool isConstraint() const;

 private:
  int code_;
};

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as in SQLite. Each returns *this for chaining.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::optional<double> value);

  // Advances to the next row; false when there is none. Throws StoreError.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  // Clears the bindings and rewinds, ready for the next use.
  void reset();

  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool isNull(int column) const;
  std::optional<double> optionalReal(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens (creating when missing) the file; foreign keys on, WAL journal, a busy timeout.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Statement prepare(std::string_view sql);
  // Runs fixed SQL without parameters (schema statements, pragmas).
  void exec(std::string_view sql);
  std::int64_t lastInsertRowId() const;
  int changes() const;
  // The value of a pragma that returns one text row ("journal_mode").
  std::string pragma(std::string_view name);
  // Checkpoints the journal and closes; later use throws.
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Database& db_;
    bool done_ = false;
  };

 private:
  sqlite3* handle() const;
  sqlite3* db_ = nullptr;
};

}  // namespace meridian::server::store

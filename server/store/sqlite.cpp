#include "server/store/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <utility>

namespace meridian::server::store {
namespace {

[[noreturn]] void throwStoreError(sqlite3* db, int rc, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw StoreError(message, db ? sqlite3_extended_errcode(db) : rc);
}

}  // namespace

void restrictToOwner(const std::filesystem::path& file) {
  // Without O_TRUNC an existing database keeps its contents. The mode given here applies only to a
  // file being created, so fchmod below sets it on an existing one. O_NOFOLLOW makes a symbolic
  // link as the last path component an error.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) throw StoreError("could not open " + file.string() + ": " + std::strerror(errno), SQLITE_CANTOPEN);
  int rc = ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
  if (rc != 0) throw StoreError("could not restrict " + file.string() + ": " + std::strerror(errno), SQLITE_PERM);
}

// The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067
// & 0xFF is 19, SQLITE_CONSTRAINT.
bool StoreError::isConstraint() const { return (code_ & 0xFF) == SQLITE_CONSTRAINT; }

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throwStoreError(db, rc, "could not prepare a statement");
}

// Finalizing null does nothing, which covers default-constructed and moved-from statements.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) throwStoreError(db_, rc, "could not bind a value");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) throwStoreError(db_, rc, "could not bind a value");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throwStoreError(db_, rc, "could not bind a value");
  return *this;
}

Statement& Statement::bind(int index, std::optional<double> value) {
  if (value) return bind(index, *value);
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) throwStoreError(db_, rc, "could not bind a value");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Rewind so that the statement can be used again after the error.
  sqlite3_reset(stmt_);
  throwStoreError(db_, rc, "a statement failed");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Rewinding alone keeps the old values; clearing them makes a parameter not bound next time NULL
  // instead of stale.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked for after the text, because fetching the text may convert the value and change its
  // length.
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<double> Statement::optionalReal(int column) const {
  // SQLite reads NULL as 0.0, so only this check tells a missing number from a real zero.
  if (isNull(column)) return std::nullopt;
  return real(column);
}

Database::Database(const std::filesystem::path& file) {
  // Accounts are private: the file is made (or kept) readable by its owner only.
  // SQLite gives its journal and shared-memory files the mode of the database.
  restrictToOwner(file);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::filesystem::exists(side)) restrictToOwner(side);
  }
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message =
        "could not open the database " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(message, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
  if (pragma("journal_mode = WAL") != "wal") throw StoreError("the database refused the WAL journal", SQLITE_ERROR);
  exec("PRAGMA synchronous = NORMAL");
}

Database::~Database() {
  try {
    close();
  } catch (...) {
    // Closing in a destructor has nobody to report to; close() is called explicitly on the normal path.
  }
}

sqlite3* Database::handle() const {
  if (!db_) throw StoreError("the database is closed", SQLITE_MISUSE);
  return db_;
}

Statement Database::prepare(std::string_view sql) { return Statement(handle(), sql); }

void Database::exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string owned(sql);
  int rc = sqlite3_exec(handle(), owned.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = std::string("could not run \"") + owned + "\": " + (error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    throw StoreError(message, rc);
  }
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(handle()); }

int Database::changes() const { return sqlite3_changes(handle()); }

std::string Database::pragma(std::string_view name) {
  Statement s = prepare("PRAGMA " + std::string(name));
  return s.step() ? s.text(0) : std::string();
}

void Database::close() {
  if (!db_) return;
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) throwStoreError(db_, rc, "could not close the database (statements still open)");
  db_ = nullptr;
}

// IMMEDIATE takes the write lock at the start, so a transaction that reads first cannot fail later
// when it begins to write.
Database::Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (...) {
    // The connection is already failing; the error that brought us here is the one to report.
  }
}

void Database::Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace meridian::server::store

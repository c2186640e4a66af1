#include "sqlite_database.h"

#include <sqlite3.h>

#include "collation.h"
#include "win/clock.h"

namespace sqlserver::detail {
namespace {

// The views of the catalogue that every database answers.
std::string SysObjectsView(bool is_master) {
  const std::string system = is_master ? " OR name = 'sysdatabases'" : "";
  const std::string kind =
      "CASE WHEN type = 'view' THEN 'V' WHEN type = 'trigger' THEN 'TR' WHEN name LIKE 'sqlite\\_%' "
      "ESCAPE '\\'" +
      system + " THEN 'S' ELSE 'U' END";
  return "CREATE TEMP VIEW sysobjects AS SELECT rowid AS id, name, " + kind + " AS xtype, " + kind +
         " AS type, 1 AS uid, 0 AS parent_obj, NULL AS crdate FROM main.sqlite_master "
         "WHERE type IN ('table', 'view', 'trigger')";
}

class Statement {
 public:
  // On failure get() is null and the connection's error state tells why.
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
      statement_ = nullptr;
  }
  // Finalizing repeats the last step's failure, which the caller has taken already.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const noexcept { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

Cell CellOf(sqlite3_stmt* statement, int column) {
  Cell cell;
  const int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_NULL) return cell;
  cell.is_null = false;
  if (type == SQLITE_BLOB) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    cell.text.assign(bytes != nullptr ? bytes : "",
                     static_cast<size_t>(sqlite3_column_bytes(statement, column)));
  } else {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    cell.text.assign(text != nullptr ? text : "",
                     static_cast<size_t>(sqlite3_column_bytes(statement, column)));
  }
  return cell;
}

// What every use of a connection raises once LeaveTransaction had to close it.
[[noreturn]] void Closed(const StorageSite& site) {
  throw SqliteFailure(SQLITE_IOERR, 0, "the file was closed after a failed rollback", site);
}

// How many virtual-machine steps SQLite runs between looks at the clock: often enough that a
// cancellation follows the deadline at once, rarely enough to cost nothing measurable.
constexpr int kStepsBetweenClockChecks = 1000;

int DeadlinePassed(void* deadline) {
  return win::TickCount() >= *static_cast<const uint64_t*>(deadline) ? 1 : 0;
}

// Interrupts the statements of `db` once the clock reaches the deadline, while the object lives.
class DeadlineWatch {
 public:
  DeadlineWatch(sqlite3* db, std::optional<uint64_t> deadline) : db_(db) {
    if (!deadline) return;
    deadline_ = *deadline;
    sqlite3_progress_handler(db_, kStepsBetweenClockChecks, &DeadlinePassed, &deadline_);
    armed_ = true;
  }
  ~DeadlineWatch() {
    if (armed_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  }
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

 private:
  sqlite3* db_;
  uint64_t deadline_ = 0;
  bool armed_ = false;
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& os_path, bool create, bool is_master, StorageSite site)
    : site_(std::move(site)) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(os_path.c_str(), &db_, flags, StorageVfs()) != SQLITE_OK) {
    const SqliteFailure failure =
        db_ != nullptr ? Failure() : SqliteFailure(SQLITE_NOMEM, 0, "out of memory", site_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw failure;
  }
  // Double quotes name objects only, as SQL Server's quoted identifiers do; a missing name is an error.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  try {
    if (RegisterServerFunctions(db_, is_master) != SQLITE_OK) throw Failure();
    Exec(SysObjectsView(is_master));
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

// Every statement is finalized and no transaction is open, so the close cannot fail.
SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

SqliteFailure SqliteDatabase::Failure() const {
  return SqliteFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqlite3_errmsg(db_), site_);
}

void SqliteDatabase::Fail(const SqliteFailure& failure) {
  LeaveTransaction();
  throw failure;
}

void SqliteDatabase::LeaveTransaction() noexcept {
  if (db_ == nullptr || sqlite3_get_autocommit(db_) != 0) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (sqlite3_get_autocommit(db_) != 0) return;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteDatabase::RollBack() noexcept {
  // An interrupted write or a failed commit may have rolled back the whole transaction and with it
  // the savepoint; then this fails harmlessly, and whatever is left open is rolled back below.
  sqlite3_exec(db_, "ROLLBACK TO vesk_statement; RELEASE vesk_statement", nullptr, nullptr, nullptr);
  LeaveTransaction();
}

void SqliteDatabase::Exec(const std::string& sql) {
  if (db_ == nullptr) Closed(site_);
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Failure());
}

std::optional<ResultSet> SqliteDatabase::Run(const std::string& sql, int64_t& rows_affected,
                                             std::optional<uint64_t> deadline) {
  Exec("SAVEPOINT vesk_statement");
  std::optional<ResultSet> result;
  std::optional<SqliteFailure> failure;
  bool timed_out = false;
  try {
    Statement statement(db_, sql);
    // Unhooked before the rollback below, which must never be interrupted itself.
    const DeadlineWatch watch(db_, deadline);
    if (statement.get() == nullptr) {
      failure = Failure();
    } else {
      const int columns = sqlite3_column_count(statement.get());
      if (columns > 0) {
        result.emplace();
        for (int i = 0; i < columns; ++i)
          result->columns.emplace_back(sqlite3_column_name(statement.get(), i));
      }
      int rc;
      while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::vector<Cell> row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) row.push_back(CellOf(statement.get(), i));
        result->rows.push_back(std::move(row));
      }
      if (rc != SQLITE_DONE) failure = Failure();
      timed_out = rc == SQLITE_INTERRUPT;
      rows_affected = sqlite3_changes64(db_);
    }
  } catch (...) {  // no room for the rows: the statement is undone all the same
    RollBack();
    throw;
  }
  // Releasing the outermost savepoint commits the statement; a failure there fails the statement.
  if (!failure) {
    if (sqlite3_exec(db_, "RELEASE vesk_statement", nullptr, nullptr, nullptr) == SQLITE_OK) return result;
    failure = Failure();
  }
  RollBack();
  if (timed_out) throw QueryTimeoutExpired();
  throw *failure;
}

int SqliteDatabase::CountParameters(const std::string& sql) {
  if (db_ == nullptr) Closed(site_);
  Statement statement(db_, sql);
  if (statement.get() == nullptr) throw Failure();
  return sqlite3_bind_parameter_count(statement.get());
}

std::string SqliteDatabase::StoredObjectName(const std::string& name) {
  if (db_ == nullptr) Closed(site_);
  Statement statement(
      db_,
      "SELECT name FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view') "
      "UNION ALL SELECT name FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type = 'view'");
  if (statement.get() == nullptr) throw Failure();
  sqlite3_bind_text(statement.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) throw Failure();
  return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
}

}  // namespace sqlserver::detail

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
  Statement(sqlite3* db, const std::string& sql) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, &tail) != SQLITE_OK) {
      statement_ = nullptr;
      error_ = sqlite3_errmsg(db);
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const noexcept { return statement_; }
  const std::string& error() const noexcept { return error_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  std::string error_;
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

SqliteDatabase::SqliteDatabase(const std::string& os_path, bool create, bool is_master) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(os_path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw ServerError(0, message);
  }
  // Double quotes name objects only, as SQL Server's quoted identifiers do; a missing name is an error.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  if (RegisterServerFunctions(db_, is_master) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw ServerError(0, message);
  }
  try {
    Exec(SysObjectsView(is_master));
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw ServerError(0, message);
  }
}

std::optional<ResultSet> SqliteDatabase::Run(const std::string& sql, int64_t& rows_affected,
                                             std::optional<uint64_t> deadline) {
  Exec("SAVEPOINT vesk_statement");
  std::optional<ResultSet> result;
  std::string error;
  bool timed_out = false;
  {
    Statement statement(db_, sql);
    // Unhooked before the rollback below, which must never be interrupted itself.
    const DeadlineWatch watch(db_, deadline);
    if (statement.get() == nullptr) {
      error = statement.error();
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
      if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
      timed_out = rc == SQLITE_INTERRUPT;
      rows_affected = sqlite3_changes64(db_);
    }
  }
  if (!error.empty()) {
    // An interrupted write has already rolled back the whole transaction and with it the
    // savepoint; then the rollback fails harmlessly and the database is back in autocommit.
    sqlite3_exec(db_, "ROLLBACK TO vesk_statement; RELEASE vesk_statement", nullptr, nullptr, nullptr);
    if (timed_out) throw QueryTimeoutExpired();
    throw ServerError(0, error);
  }
  Exec("RELEASE vesk_statement");
  return result;
}

int SqliteDatabase::CountParameters(const std::string& sql) {
  Statement statement(db_, sql);
  if (statement.get() == nullptr) throw ServerError(0, statement.error());
  return sqlite3_bind_parameter_count(statement.get());
}

std::string SqliteDatabase::StoredObjectName(const std::string& name) {
  Statement statement(
      db_,
      "SELECT name FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view') "
      "UNION ALL SELECT name FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type = 'view'");
  if (statement.get() == nullptr) return {};
  sqlite3_bind_text(statement.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return {};
  return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
}

}  // namespace sqlserver::detail

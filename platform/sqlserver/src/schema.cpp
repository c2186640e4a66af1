#include "schema.h"

#include <sqlite3.h>

#include "sqlite_database.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

class Prepared {
 public:
  Prepared(SqliteDatabase& database, const std::string& sql) {
    // A database closed after a failed rollback answers with its own failure.
    if (database.Handle() == nullptr) database.Exec("SELECT 1");
    if (sqlite3_prepare_v2(database.Handle(), sql.c_str(), static_cast<int>(sql.size()), &statement_,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
      throw database.Failure();
    }
  }
  ~Prepared() { sqlite3_finalize(statement_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* get() const noexcept { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? text : "";
}

}  // namespace

std::optional<std::vector<ColumnInfo>> Schema::TableColumns(const std::string& table) const {
  Prepared statement(database_, "SELECT name, type FROM pragma_table_info(?1)");
  sqlite3_bind_text(statement.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  std::vector<ColumnInfo> columns;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    ColumnInfo column;
    column.name = Text(statement.get(), 0);
    column.typed = true;
    column.type = ParseDeclaredType(Text(statement.get(), 1));
    columns.push_back(std::move(column));
  }
  // A storage failure while the schema is read fails the statement, as it would its run.
  if (rc != SQLITE_DONE) throw database_.Failure();
  if (columns.empty()) return std::nullopt;
  return columns;
}

std::vector<ColumnInfo> Schema::ResultColumns(const std::string& sql) const {
  Prepared statement(database_, sql);
  std::vector<ColumnInfo> columns;
  const int count = sqlite3_column_count(statement.get());
  for (int i = 0; i < count; ++i) {
    ColumnInfo column;
    const char* name = sqlite3_column_name(statement.get(), i);
    column.name = name != nullptr ? name : "";
    const char* declared = sqlite3_column_decltype(statement.get(), i);
    // A table's column that declares no type is a column all the same, whose values stay SQLite's;
    // only an expression has neither a declared type nor a column it comes from.
    column.typed = declared != nullptr || sqlite3_column_origin_name(statement.get(), i) != nullptr;
    column.type = ParseDeclaredType(declared != nullptr ? declared : "");
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace sqlserver::detail

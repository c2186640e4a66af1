// What the translator asks of the database it translates for: the declared types of a table's
// columns and the columns a query gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types.h"

struct sqlite3;

namespace sqlserver::detail {

struct ColumnInfo {
  std::string name;
  bool typed = false;  // the column has a declared type (a table's column, also through a subquery)
  SqlType type;
};

class Schema {
 public:
  explicit Schema(sqlite3* db) : db_(db) {}
  // A table's or view's columns, or nothing when the database has none of that name.
  std::optional<std::vector<ColumnInfo>> TableColumns(const std::string& table) const;
  // The result columns of a SQLite query, found by preparing it; raises ServerError(0, SQLite's text)
  // when it does not prepare.
  std::vector<ColumnInfo> ResultColumns(const std::string& sql) const;

 private:
  sqlite3* db_;
};

}  // namespace sqlserver::detail

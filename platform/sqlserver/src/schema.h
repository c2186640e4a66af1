// What the translator asks of the database it translates for: the declared types of a table's
// columns and the columns a query gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types.h"

namespace sqlserver::detail {

class SqliteDatabase;

struct ColumnInfo {
  std::string name;
  bool typed = false;  // a table's column (also through a subquery), with its declared type or none
  SqlType type;
};

class Schema {
 public:
  explicit Schema(SqliteDatabase& database) : database_(database) {}
  // A table's or view's columns, or nothing when the database has none of that name.
  std::optional<std::vector<ColumnInfo>> TableColumns(const std::string& table) const;
  // The result columns of a SQLite query, found by preparing it. Both raise the database's
  // SqliteFailure when SQLite fails.
  std::vector<ColumnInfo> ResultColumns(const std::string& sql) const;

 private:
  SqliteDatabase& database_;
};

}  // namespace sqlserver::detail

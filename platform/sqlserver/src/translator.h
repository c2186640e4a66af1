// One T-SQL statement turned into what runs it: a command of the engine's own (attach, taking a
// database offline or online, dropping a database) or a SQLite statement.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "lexer.h"
#include "schema.h"

namespace sqlserver::detail {

struct AttachDatabase {
  std::string name;
  std::string file;
};
struct SetDatabaseState {
  std::string name;
  bool offline;
};
struct DropDatabases {
  std::vector<std::string> names;
};
struct SqliteStatement {
  std::string text;
  std::string create_first;              // SELECT ... INTO: the new table, made in the same savepoint
  std::string query;                     // SELECT ... INTO: the query whose rows fill it
  bool reports_rows_affected = false;    // INSERT, UPDATE, DELETE
  std::vector<std::string> read_tables;  // names written where a table is read or appended to
};

using TranslatedStatement = std::variant<AttachDatabase, SetDatabaseState, DropDatabases, SqliteStatement>;

// `collation` is the SQLite collation put on text that is compared; `schema` answers the declared
// types of the database's columns. Raises ServerError for what the server refuses before running
// anything.
TranslatedStatement Translate(const std::vector<Token>& statement, const std::string& collation,
                              const Schema& schema);

// A statement of rows (SELECT, INSERT, UPDATE, DELETE, CREATE/DROP TABLE, VIEW, INDEX) written as
// SQLite's, with SQL Server's types, conversions and collation (query_rewriter.cpp).
SqliteStatement RewriteStatement(const std::vector<Token>& statement, const std::string& collation,
                                 const Schema& schema);

}  // namespace sqlserver::detail

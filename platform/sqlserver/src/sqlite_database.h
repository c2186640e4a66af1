// One open SQLite file with the server's functions and catalogue views, and the running of one
// translated statement on it, atomically, with SQLite's failures reworded as SQL Server's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlserver/server.h"

struct sqlite3;

namespace sqlserver::detail {

class SqliteDatabase {
 public:
  // Opens an existing file (create: make it when missing). Raises ServerError with SQLite's text.
  SqliteDatabase(const std::string& os_path, bool create, bool is_master);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs one statement inside a savepoint of its own; a failure rolls it back and raises
  // ServerError number 0 with SQLite's text. A statement with result columns gives all its rows;
  // `rows_affected` receives SQLite's count of changed rows. With a deadline (a tick of
  // win::TickCount) the statement is interrupted once the clock reaches it, rolled back, and
  // QueryTimeoutExpired is raised.
  std::optional<ResultSet> Run(const std::string& sql, int64_t& rows_affected,
                               std::optional<uint64_t> deadline = std::nullopt);
  // Prepares without running; the number of parameter markers.
  int CountParameters(const std::string& sql);
  // Runs statements of the engine's own, outside a savepoint; raises ServerError.
  void Exec(const std::string& sql);
  // The stored name of a table or view written `name` (any letter case), or empty.
  std::string StoredObjectName(const std::string& name);

  sqlite3* Handle() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// SQLite's failure as SQL Server words it; `statement` is the statement as the client wrote it.
ServerError MapSqliteError(std::string_view message, std::string_view statement);
// Frees the patterns that MapSqliteError reads; the next call makes them again.
void FreeErrorPatterns() noexcept;

}  // namespace sqlserver::detail

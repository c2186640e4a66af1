// One open SQLite file with the server's functions and catalogue views, and the running of one
// translated statement on it, atomically: it commits, or it fails and leaves nothing behind, the
// connection outside any transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlserver/server.h"
#include "storage_errors.h"

struct sqlite3;

namespace sqlserver::detail {

class SqliteDatabase {
 public:
  // Opens an existing file (create: make it when missing) through the engine's storage VFS. Raises
  // SqliteFailure. `site` names the database in messages.
  SqliteDatabase(const std::string& os_path, bool create, bool is_master, StorageSite site);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs one statement inside a savepoint of its own. A failure to prepare, run, release or commit
  // it rolls it back, leaves the connection outside any transaction and raises SqliteFailure. A
  // statement with result columns gives all its rows;
  // `rows_affected` receives SQLite's count of changed rows. With a deadline (a tick of
  // win::TickCount) the statement is interrupted once the clock reaches it, rolled back, and
  // QueryTimeoutExpired is raised.
  std::optional<ResultSet> Run(const std::string& sql, int64_t& rows_affected,
                               std::optional<uint64_t> deadline = std::nullopt);
  // Prepares without running; the number of parameter markers.
  int CountParameters(const std::string& sql);
  // Runs statements of the engine's own, outside a savepoint; a failure leaves the connection
  // outside any transaction and raises SqliteFailure.
  void Exec(const std::string& sql);
  // The stored name of a table or view written `name` (any letter case), or empty. Raises
  // SqliteFailure when the catalogue cannot be read.
  std::string StoredObjectName(const std::string& name);

  sqlite3* Handle() const noexcept { return db_; }
  // The failure SQLite reports now on this connection, for the users of Handle.
  SqliteFailure Failure() const;

 private:
  [[noreturn]] void Fail(const SqliteFailure& failure);
  // Ends an open transaction with a rollback. Should the connection still be inside one, it is
  // closed: SQLite then rolls the transaction back from its journal at the next open of the file,
  // and every later statement on this object fails.
  void LeaveTransaction() noexcept;
  // Undoes the statement of Run and leaves the transaction.
  void RollBack() noexcept;

  sqlite3* db_ = nullptr;
  StorageSite site_;
};

// The VFS that the engine opens its SQLite files through: null for SQLite's default.
const char* StorageVfs();

// SQLite's failure as SQL Server words it; `statement` is the statement as the client wrote it.
ServerError MapSqliteError(std::string_view message, std::string_view statement);
// Frees the compiled patterns of the message map; the engine's unload runs it.
void FreeErrorPatterns() noexcept;

}  // namespace sqlserver::detail

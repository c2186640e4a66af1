// The failures of the storage under a statement (a full disk, an I/O error, a damaged page, a lock
// not granted) as SQL Server words them, with its error numbers; SQLite's other failures go to the
// message map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlserver/server.h"

namespace sqlserver::detail {

// Where a failure happened: the database as the catalogue names it, its id, its file (UTF-8).
struct StorageSite {
  std::string database;
  int64_t dbid = 0;
  std::string file;
};

// A statement of SQLite that failed: its extended result code, the operating system's error number
// when the storage failed (0 when unknown), and SQLite's text.
class SqliteFailure : public ServerError {
 public:
  SqliteFailure(int code, int system_error, std::string text, StorageSite site)
      : ServerError(0, std::move(text)), code_(code), system_error_(system_error), site_(std::move(site)) {}
  int Code() const noexcept { return code_; }
  int SystemError() const noexcept { return system_error_; }
  const StorageSite& Site() const noexcept { return site_; }

 private:
  int code_;
  int system_error_;
  StorageSite site_;
};

// The failure as SQL Server reports it; `statement` is the statement as the client wrote it.
ServerError ServerErrorOf(const SqliteFailure& failure, std::string_view statement);

// The table a statement writes to ("INSERT INTO x", "SELECT ... INTO x", "CREATE TABLE x",
// "UPDATE x", "DELETE [FROM] x"), or empty for a statement that writes to none.
std::string WrittenTable(std::string_view statement);

}  // namespace sqlserver::detail

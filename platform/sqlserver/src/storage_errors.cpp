/*
 * Rewords a failed SQLite statement as the error SQL Server would raise. ServerErrorOf chooses by
 * SQLite's primary result code: a full disk, a failed read or write, damage and a refused lock get
 * a message built here, and other codes go to MapSqliteError with SQLite's text. The messages draw
 * on the code, system error and site that the SqliteFailure carries. A full disk also needs the
 * name of the object, so WrittenTable reads the client's statement again for it.
 */
#include "storage_errors.h"

#include <sqlite3.h>

#include <cstring>

#include "lexer.h"
#include "sqlite_database.h"

namespace sqlserver::detail {
namespace {

// The operating system's error as SQL Server quotes it: number(text); SQLite's text when the
// storage gave no number.
std::string SystemErrorText(const SqliteFailure& failure) {
  // Zero means that no system error is known, so no number is quoted. On Linux, number 5 gives
  // "5(Input/output error)".
  if (failure.SystemError() == 0) return "(" + std::string(failure.what()) + ")";
  return std::to_string(failure.SystemError()) + "(" + std::strerror(failure.SystemError()) + ")";
}

// Needs the extended code: SQLITE_IOERR_READ is 266 and its low byte, 10, is plain SQLITE_IOERR,
// which no longer tells a read from a write. Other I/O failures, a failed sync among them, are
// worded as writes.
const char* OperationOf(int code) {
  switch (code) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
      return "read";
    default:
      return "write";
  }
}

ServerError FullDisk(const SqliteFailure& failure, std::string_view statement) {
  // Only the last part of the name comes back, so a write to a.b.t is reported as dbo.t whatever
  // schema was written.
  const std::string table = WrittenTable(statement);
  std::string object = "dbo." + table;
  std::string database = failure.Site().database;
  if (table.empty() && failure.Site().dbid == 1) {
    // The engine's own commands write the catalogue of databases, which SQL Server keeps in this
    // table of master.
    object = "sys.sysdbreg";
  } else if (table.empty()) {
    // A statement that writes no table fills the disk with its sort's temporary storage, which SQL
    // Server keeps in tempdb.
    object = "dbo.SORT temporary run storage";
    // The failing site's database name is replaced in this case only; the other two keep it.
    database = "tempdb";
  }
  return ServerError(
      1105, "Could not allocate space for object '" + object + "' in database '" + database +
                "' because the 'PRIMARY' filegroup is full due to lack of storage space or database files "
                "reaching the maximum allowed size. Note that UNLIMITED files are still limited to 16TB. "
                "Create the necessary space by dropping objects in the filegroup, adding additional files to "
                "the filegroup, or setting autogrowth on for existing files in the filegroup.");
}

// SQLite names no page or offset, so the message names the database and its file only.
ServerError DamagedPage(const SqliteFailure& failure) {
  return ServerError(
      824, "SQL Server detected a logical consistency-based I/O error: " + std::string(failure.what()) +
               ". It occurred during a read of a page in database ID " + std::to_string(failure.Site().dbid) +
               " in file '" + failure.Site().file +
               "'. Additional messages in the SQL Server error log or system event log may provide "
               "more detail. This is a severe error condition that threatens database integrity "
               "and must be corrected immediately. Complete a full database consistency check "
               "(DBCC CHECKDB). This error can be caused by many factors; for more information, "
               "see SQL Server Books Online.");
}

ServerError FailedIo(const SqliteFailure& failure) {
  return ServerError(
      823, "The operating system returned error " + SystemErrorText(failure) + " to SQL Server during a " +
               OperationOf(failure.Code()) + " in file '" + failure.Site().file +
               "'. Additional messages in the SQL Server error log and system event log may "
               "provide more detail. This is a severe system-level error condition that threatens "
               "database integrity and must be corrected immediately. Complete a full database "
               "consistency check (DBCC CHECKDB). This error can be caused by many factors; for "
               "more information, see SQL Server Books Online.");
}

}  // namespace

ServerError ServerErrorOf(const SqliteFailure& failure, std::string_view statement) {
  // The low byte is the primary code, so extended variants reach the same case: 266 & 0xFF is 10,
  // SQLITE_IOERR. FailedIo still receives the whole code through `failure`.
  switch (failure.Code() & 0xFF) {
    case SQLITE_FULL:
      return FullDisk(failure, statement);
    case SQLITE_IOERR:
      return FailedIo(failure);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return DamagedPage(failure);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ServerError(1222, "Lock request time out period exceeded.");
    default:
      return MapSqliteError(failure.what(), statement);
  }
}

std::string WrittenTable(std::string_view statement) {
  std::vector<Token> tokens;
  try {
    // Insignificant tokens are dropped so that neighbours such as CREATE and TABLE can be tested
    // by index.
    for (Token& token : Tokenize(statement)) {
      if (token.Significant()) tokens.push_back(std::move(token));
    }
  } catch (const ServerError&) {
    // A statement that cannot be split into tokens counts as naming no table; letting this error
    // out would hide the storage failure being reported.
    return {};
  }
  // The last part of a name written as a.b.c, from position `i`.
  auto name_at = [&](size_t i) -> std::string {
    // For a.b.c the loop holds a, steps over the dot to b, then to c, and stops there because no
    // dot follows. A token that is no name gives an empty string.
    std::string name;
    while (i < tokens.size() && tokens[i].IsName()) {
      name = tokens[i].value;
      if (i + 1 < tokens.size() && tokens[i + 1].IsSymbol('.')) {
        i += 2;
      } else {
        break;
      }
    }
    return name;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Is("INTO") || tokens[i].Is("UPDATE")) return name_at(i + 1);
    // TABLE counts only straight after CREATE, so DROP TABLE x and ALTER TABLE x give an empty
    // name.
    if (tokens[i].Is("TABLE") && i > 0 && tokens[i - 1].Is("CREATE")) return name_at(i + 1);
    // FROM is optional: the name stands two tokens after DELETE in DELETE FROM x and one after it
    // in DELETE x.
    if (tokens[i].Is("DELETE"))
      return name_at(i + 1 < tokens.size() && tokens[i + 1].Is("FROM") ? i + 2 : i + 1);
  }
  return {};
}

}  // namespace sqlserver::detail

/*
 * Keeps the server's list of databases as rows of sysdatabases, read and changed by SQL on the
 * master connection. EnsureCatalogue has to run first, since the other functions expect the table
 * to exist. A lookup by name reads the whole list and compares in C++, while changes address a row
 * by its dbid.
 */
#include "catalogue.h"

#include <sqlite3.h>

#include "collation.h"
#include "lexer.h"

namespace sqlserver::detail {
namespace {

std::string Literal(const std::string& text) { return Quoted(text, '\''); }

}  // namespace

void EnsureCatalogue(SqliteDatabase& master, const std::string& master_path) {
  // Both statements do nothing on a catalogue that already has the table and a row with dbid 1, so
  // this can run at each connection.
  master.Exec(
      "CREATE TABLE IF NOT EXISTS sysdatabases (name TEXT NOT NULL, dbid INTEGER PRIMARY KEY, status INTEGER "
      "NOT NULL "
      "DEFAULT 0, crdate TEXT, cmptlevel INTEGER NOT NULL DEFAULT 80, filename TEXT NOT NULL, version "
      "INTEGER NOT "
      "NULL DEFAULT 539);"
      "INSERT INTO sysdatabases (name, dbid, crdate, filename) SELECT 'master', 1, datetime('now', "
      "'localtime'), " +
      Literal(master_path) + " WHERE NOT EXISTS (SELECT 1 FROM sysdatabases WHERE dbid = 1)");
}

std::vector<DatabaseEntry> ListDatabases(SqliteDatabase& master) {
  std::vector<DatabaseEntry> entries;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(master.Handle(),
                         "SELECT dbid, name, filename, status FROM sysdatabases ORDER BY dbid", -1,
                         &statement, nullptr) != SQLITE_OK) {
    throw master.Failure();
  }
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    DatabaseEntry entry;
    entry.dbid = sqlite3_column_int64(statement, 0);
    entry.name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    entry.filename = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
    entry.offline = (sqlite3_column_int64(statement, 3) & kOfflineStatus) != 0;
    entries.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) {
    // Taken before the finalize, a further SQLite call that could change the connection's error
    // state.
    const SqliteFailure failure = master.Failure();
    sqlite3_finalize(statement);
    throw failure;
  }
  sqlite3_finalize(statement);
  return entries;
}

std::optional<DatabaseEntry> FindDatabase(SqliteDatabase& master, const std::string& name,
                                          bool case_sensitive) {
  // Comparing with CompareText rather than in SQL makes trailing blanks not count. If several
  // names match, the lowest dbid wins.
  for (DatabaseEntry& entry : ListDatabases(master)) {
    if (CompareText(entry.name, name, case_sensitive) == 0) return std::move(entry);
  }
  return std::nullopt;
}

void AddDatabase(SqliteDatabase& master, const std::string& name, const std::string& filename) {
  // New ids start at 5: a highest dbid of 1 gives max(4, 1) + 1 = 5, and 7 gives 8. The inner max
  // is an aggregate, so the SELECT yields exactly one row.
  master.Exec("INSERT INTO sysdatabases (name, dbid, crdate, filename) SELECT " + Literal(name) +
              ", max(4, ifnull(max(dbid), 0)) + 1, datetime('now', 'localtime'), " + Literal(filename) +
              " FROM sysdatabases");
}

void SetDatabaseOffline(SqliteDatabase& master, int64_t dbid, bool offline) {
  // Only bit 512 changes: status 3 becomes 515 when set offline and 3 again when set online.
  master.Exec(std::string("UPDATE sysdatabases SET status = ") +
              (offline ? "status | 512" : "status & ~512") + " WHERE dbid = " + std::to_string(dbid));
}

void RemoveDatabase(SqliteDatabase& master, int64_t dbid) {
  master.Exec("DELETE FROM sysdatabases WHERE dbid = " + std::to_string(dbid));
}

}  // namespace sqlserver::detail

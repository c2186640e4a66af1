// The master catalogue: the table sysdatabases in the server's master.db.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_database.h"

namespace sqlserver::detail {

struct DatabaseEntry {
  int64_t dbid = 0;
  std::string name;
  std::string filename;  // UTF-8, absolute
  bool offline = false;
};

inline constexpr int64_t kOfflineStatus = 512;

// Creates sysdatabases with master's own row when the catalogue is new.
void EnsureCatalogue(SqliteDatabase& master, const std::string& master_path);
std::vector<DatabaseEntry> ListDatabases(SqliteDatabase& master);
// The database of that name under the server's collation.
std::optional<DatabaseEntry> FindDatabase(SqliteDatabase& master, const std::string& name,
                                          bool case_sensitive);
void AddDatabase(SqliteDatabase& master, const std::string& name, const std::string& filename);
void SetDatabaseOffline(SqliteDatabase& master, int64_t dbid, bool offline);
void RemoveDatabase(SqliteDatabase& master, int64_t dbid);

}  // namespace sqlserver::detail

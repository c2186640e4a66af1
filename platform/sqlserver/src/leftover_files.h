// The files that SQLite keeps beside a data file while it writes to it: its rollback journal
// (-journal), its write-ahead log (-wal) and that log's index (-shm). Left behind by a writer that
// died, they belong to whatever file lay there then, not to a file attached now in its place.
#pragma once

#include <string>
#include <vector>

namespace sqlserver::detail {

struct SetAsideFile {
  std::string from;  // as the file system spells it
  std::string to;
};

// Renames each leftover beside `os_path` to "<name>.set-aside-N" (the first N free), so that SQLite
// cannot roll it into the file and it stays for inspection. Raises ServerError 5120 when one cannot
// be renamed.
std::vector<SetAsideFile> SetAsideLeftovers(const std::string& os_path, const std::string& shown_path);

}  // namespace sqlserver::detail

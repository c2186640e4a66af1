// Whether a file can be a database's data file, decided without reading its pages, as SQL Server
// checks a file's header and metadata at attach and each page as it is read later: a SQLite header,
// a page size and page count that fit the file's size, a rollback-journal file (one in
// write-ahead-log mode is refused, since its log did not come with it), a schema that reads. A
// partial copy (shorter than its header says) or a file of another kind fails; damage inside a
// page fails the statement that reads it (824).
#pragma once

#include <string>

namespace sqlserver::detail {

// The checks of the file alone, before anything beside it is touched. Raises ServerError: 5120
// when the file cannot be opened, 5172 when its header is no data file's, 1813 when it is in
// write-ahead-log mode (`database` names the database in that message).
void CheckDataFileHeader(const std::string& os_path, const std::string& shown_path,
                         const std::string& database);
// The file opens through the engine's storage VFS and its schema reads; raises ServerError 5172.
void CheckDataFileOpens(const std::string& os_path, const std::string& shown_path);

}  // namespace sqlserver::detail

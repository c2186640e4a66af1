// Whether a file can be a database's data file: a whole SQLite file that passes SQLite's quick
// check. A partial copy (shorter than its header says) or a file of another kind fails.
#pragma once

#include <string>

namespace sqlserver::detail {

// Raises ServerError: 5120 when the file cannot be opened, 5172 when it is no sound data file.
void CheckDataFile(const std::string& os_path, const std::string& shown_path);

}  // namespace sqlserver::detail

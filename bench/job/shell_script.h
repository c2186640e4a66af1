// The SQLite statements that do on a data file what the conversion step does in the restored
// database, for the sqlite3 shell: CREATE TABLE ... AS SELECT in place of SELECT ... INTO, double
// quotes in place of square brackets, the same selections and filters.
#pragma once

#include <string>
#include <vector>

namespace job_bench {

// `voucher_tables`: the listed voucher tables in the order the listing gives them.
std::string ConversionScript(const std::vector<std::string>& voucher_tables);

}  // namespace job_bench

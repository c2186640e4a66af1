// T-SQL's functions that SQLite answers otherwise, registered on every connection the engine opens.
#pragma once

struct sqlite3;

namespace sqlserver::detail {

// vesk_upper, vesk_lower, vesk_substring, vesk_divisor, vesk_avg and LIKE; returns a SQLite result code.
int RegisterTsqlFunctions(sqlite3* db);
// LIKE under the server's collation: blind to letter case unless case_sensitive.
int RegisterCaseRules(sqlite3* db, bool case_sensitive);

}  // namespace sqlserver::detail

// The server's text comparison and the SQL functions of T-SQL that SQLite lacks, registered on
// every connection the engine opens.
#pragma once

#include <string_view>

struct sqlite3;

namespace sqlserver::detail {

// The collation names that the translator puts on string literals.
inline constexpr const char* kCaseInsensitiveCollation = "VESK_CI";
inline constexpr const char* kCaseSensitiveCollation = "VESK_CS";

// SQL Server's comparison of text: trailing blanks do not count, and with case_sensitive false
// neither does letter case (letters are folded as Unicode lower case). A total order.
int CompareText(std::string_view a, std::string_view b, bool case_sensitive) noexcept;

// Frees the locale that the comparison folds letters with; the next comparison makes it again.
void FreeFoldingLocale() noexcept;

// Registers both collations and the functions left, right, len, getdate and OBJECTPROPERTY
// (left and right under the names vesk_left and vesk_right, as LEFT and RIGHT are SQLite keywords).
// In master, OBJECTPROPERTY does not count the catalogue table sysdatabases as a user table.
// Returns a SQLite result code.
int RegisterServerFunctions(sqlite3* db, bool is_master);

}  // namespace sqlserver::detail

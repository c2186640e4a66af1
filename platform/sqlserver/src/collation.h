// The server's text comparison and the SQL functions of T-SQL that SQLite lacks, registered on
// every connection the engine opens.
#pragma once

#include <string_view>

struct sqlite3;
struct sqlite3_value;

namespace sqlserver::detail {

// The collation names that the translator puts on string literals.
inline constexpr const char* kCaseInsensitiveCollation = "VESK_CI";
inline constexpr const char* kCaseSensitiveCollation = "VESK_CS";

// Decodes the UTF-8 character at `i` and moves past it; a byte that starts no valid character
// stands for itself, shifted past the Unicode range (0x110000 + byte) so that it equals no character.
char32_t NextCharacter(std::string_view text, size_t& i);
// A character as the case-insensitive collation sees it: its Unicode lower case.
char32_t FoldCharacter(char32_t c);
// Unicode's lower and upper case of a character (itself where it has none).
char32_t LowerCharacter(char32_t c);
char32_t UpperCharacter(char32_t c);
// A SQLite function argument as UTF-8 text.
std::string_view TextArgument(sqlite3_value* value);

// SQL Server's comparison of text: trailing blanks do not count, and with case_sensitive false
// neither does letter case (letters are folded as Unicode lower case). A total order.
int CompareText(std::string_view a, std::string_view b, bool case_sensitive) noexcept;

// Frees what the comparison keeps between calls (its locale); the engine's unload runs it.
void FreeFoldingLocale() noexcept;

// Registers both collations, the functions left, right, len, getdate and OBJECTPROPERTY (left and
// right under the names vesk_left and vesk_right, as LEFT and RIGHT are SQLite keywords), the
// conversion function and T-SQL's functions of tsql_functions.h.
// In master, OBJECTPROPERTY does not count the catalogue table sysdatabases as a user table.
// Returns a SQLite result code.
int RegisterServerFunctions(sqlite3* db, bool is_master);

}  // namespace sqlserver::detail

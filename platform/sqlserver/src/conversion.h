// SQL Server's conversion of a value into a type, as the SQL function vesk_convert(value, type
// [, source type]), the types as TypeCode gives them, that the translator puts wherever a value goes into a
// typed column, a CAST or a comparison with a typed column. A value that does not fit fails the statement
// with SQL Server's error number and text (8152, 8114, 8115, 245, 248, 241, 242, ...).
#pragma once

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;

namespace sqlserver::detail {

// How a function of ours reports a SQL Server error through SQLite: the message starts with this
// mark, then the number, a blank and the text. MapSqliteError turns it back into the error.
inline constexpr std::string_view kServerErrorMark = "\x01vesk-error ";
void ResultServerError(sqlite3_context* context, int number, const std::string& message);

// Registers vesk_convert, and vesk_cast(value, type) for CAST, which cuts a text too long for its
// type as SQL Server's explicit conversion does; returns a SQLite result code.
int RegisterConversionFunctions(sqlite3* db);

}  // namespace sqlserver::detail

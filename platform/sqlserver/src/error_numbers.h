// SQL Server's error numbers that several parts of the server raise.
#pragma once

namespace sqlserver::detail {

inline constexpr int kIncorrectSyntax = 102;  // "Incorrect syntax near '%s'."
// What T-SQL has and this server does not give: the number SQL Server uses for a keyword or option
// its edition lacks, with a text naming the construct.
inline constexpr int kNotSupported = 40517;

}  // namespace sqlserver::detail

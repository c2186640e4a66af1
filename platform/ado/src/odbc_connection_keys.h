// How a connection string of the SQL Server providers and of the ODBC provider becomes what an
// ODBC driver manager is given: a connection string in ODBC's syntax and the connection attributes
// that no driver takes as a key. Pure functions, so that the mapping is tested without a driver.
//
// The SQL Server providers (SQLOLEDB, SQLNCLI*, MSOLEDBSQL*) accept every key that one of them
// knows: a key the ODBC driver has an equivalent for is mapped, the rest (what the data-link dialog
// writes, such as Persist Security Info or Auto Translate) is ignored, and a key that no SQL Server
// provider knows is refused. MSDASQL hands its keys to the driver manager as they stand; only the
// login time-out, which OLE DB keeps as a property, becomes the connection attribute.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection_string.h"

namespace ado::odbc {

// Which provider family a Provider value names, without regard to letter case or a version suffix
// ("SQLOLEDB.1", "SQLNCLI11", "MSOLEDBSQL19").
enum class ProviderFamily { kSqlServer, kOdbc };
std::optional<ProviderFamily> FamilyOf(std::string_view provider_name);

// The key names that the chosen driver understands.
enum class DriverKind { kFreeTds, kMicrosoft };
DriverKind KindOfDriver(std::string_view driver_name);

// The drivers looked for, in order, when VESK_ODBC_DRIVER does not name one.
inline constexpr std::string_view kPreferredDrivers[] = {"ODBC Driver 18 for SQL Server",
                                                         "ODBC Driver 17 for SQL Server", "FreeTDS"};
// `setting` when it is not empty, else the first preferred driver that `installed` holds.
std::optional<std::string> ChooseDriver(std::optional<std::string> setting,
                                        const std::vector<std::string>& installed);

struct ConnectRequest {
  std::string text;                  // the ODBC connection string; it holds the password
  int login_timeout_seconds = 15;    // SQL_ATTR_LOGIN_TIMEOUT; 0 waits without limit
  std::optional<int> packet_size;    // SQL_ATTR_PACKET_SIZE, in bytes
  std::vector<std::string> secrets;  // values that no message may show
};

// Raise ProviderError (source `provider_name`) for a value or key they cannot take; the message
// names the key, never a value.
ConnectRequest MapSqlServerProperties(const ConnectionProperties& properties, std::string_view driver_name);
// MSDASQL's keys go on as they stand: a value its writer put in ODBC's braces ("Driver={SQLite3}")
// as written, another in braces where ODBC needs them (OdbcValue).
ConnectRequest MapOdbcProperties(const ConnectionProperties& properties);

// A value as ODBC's syntax needs it: in braces, with '}' doubled, when it holds ';', '{' or '}' or
// begins or ends with a blank.
std::string OdbcValue(std::string_view value);

}  // namespace ado::odbc

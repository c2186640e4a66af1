// The providers that reach a real SQL Server, or any ODBC data source, through an ODBC driver
// manager (unixODBC) and its drivers.
//
// SQLOLEDB, SQLNCLI and MSOLEDBSQL (any letter case, any version suffix) map the SQL Server keys to
// a SQL Server ODBC driver: the one VESK_ODBC_DRIVER names, else the first installed of "ODBC Driver
// 18 for SQL Server", "ODBC Driver 17 for SQL Server" and "FreeTDS" (asked for TDS 7.4 and UTF-8).
// MSDASQL hands its keys to the driver manager as they stand. Texts cross as UTF-16 through the
// wide ODBC functions. A statement runs directly under the statement's query time-out; its result
// sets are read whole before Execute returns; fields come back as texts (integers and decimals in
// their decimal form without trailing fractional zeros, floats with 15 significant digits, dates as
// "yyyy-mm-dd hh:mm:ss" with fractions only when present). Errors are the first diagnostic record
// without the driver manager's and driver's tags, never showing a password or the connection string.
//
// Where the layer is built without unixODBC, the names are still recognised and opening fails with
// a message that says so.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/provider.h"

namespace ado {

// The provider serving `provider_name`, or null when the name is not one of those above.
std::shared_ptr<Provider> OdbcProviderFor(std::string_view provider_name);

// The drivers the driver manager knows, by name; empty without unixODBC.
std::vector<std::string> InstalledOdbcDrivers();

}  // namespace ado

// What an ODBC diagnostic record becomes for the caller: the text that the SQL Server provider would
// show, without the tags of the driver manager and the driver, and never a password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ado/provider.h"

namespace ado::odbc {

// The record's text without its leading bracketed tags ("[unixODBC][Driver Manager]",
// "[FreeTDS][SQL Server]", "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]") and the blanks
// after them; every occurrence of one of `secrets` (a password, the connection string) becomes
// "********".
std::string DiagnosticText(std::string_view record, const std::vector<std::string>& secrets);

// The error of a statement whose first diagnostic record has this SQLSTATE and text: SQLSTATE HYT00
// (the statement's query time-out passed, and the driver cancelled it) is "Query timeout expired"
// with kDB_E_ABORTLIMITREACHED; anything else is the record's text with kDB_E_ERRORSINCOMMAND.
ProviderError StatementError(std::string_view sqlstate, std::string_view record,
                             const std::vector<std::string>& secrets, const std::string& source);

// The error of a failed connection: the driver's own words, kE_FAIL.
ProviderError ConnectError(std::string_view record, const std::vector<std::string>& secrets,
                           const std::string& source);

}  // namespace ado::odbc

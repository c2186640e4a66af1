/*
 * Turns named parameters into question marks when a statement is set, and refuses to run one that
 * has any.
 */
#include "statement_preparation.h"

#include "ado/adodb.h"
#include "ado/parameter_scan.h"
#include "ado/provider.h"
#include "layer_errors.h"

namespace ado::detail {

PreparedStatement PrepareStatement(std::string utf8, bool param_check, TADOConnection* connection) {
  // With checking off the colons stay in the text and the count is 0, so CheckParameterValues lets
  // the statement run.
  if (!param_check || utf8.empty()) return {std::move(utf8), 0};
  ScannedStatement scanned = ScanParameters(utf8);
  if (connection != nullptr) {
    try {
      connection->OpenSession().DescribeParameters(scanned.text);
    } catch (const std::exception&) {
      // Parameter information is only asked for; the statement's own run reports its failures.
    }
  }
  // A name used twice counts twice, as the scan adds an entry for each place.
  return {std::move(scanned.text), scanned.parameters.size()};
}

void CheckParameterValues(size_t parameter_count) {
  if (parameter_count == 0) return;
  throw ToOleException(
      ProviderError("No value given for one or more required parameters.", kDB_E_PARAMNOTOPTIONAL, "ADO"));
}

}  // namespace ado::detail

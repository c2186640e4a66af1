// A session over one ODBC connection: statements run directly, their results read whole.
#pragma once

#include <memory>
#include <string>

#include "ado/provider.h"
#include "odbc_connection_keys.h"
#include "odbc_handles.h"

namespace ado::odbc {

class OdbcSession : public Session {
 public:
  // Connects as `request` says, under its login time-out; raises ProviderError with the driver's
  // words, `source` as the error's source.
  OdbcSession(const ConnectRequest& request, std::string source);
  ~OdbcSession() override;

  StatementOutcome Execute(std::string_view statement, int timeout_seconds) override;
  int DescribeParameters(std::string_view statement) override;

 private:
  [[noreturn]] void RaiseStatementError(const Handle& statement) const;
  RecordSet ReadResultSet(const Handle& statement, SQLSMALLINT columns) const;
  FieldValue ReadField(const Handle& statement, SQLUSMALLINT column, SQLSMALLINT type) const;
  FieldValue ReadText(const Handle& statement, SQLUSMALLINT column) const;

  std::string source_;
  std::vector<std::string> secrets_;
  Handle environment_;
  Handle connection_;
};

}  // namespace ado::odbc

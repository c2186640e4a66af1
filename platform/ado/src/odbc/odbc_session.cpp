/*
 * Opens a connection through the ODBC driver manager and turns what statements return into text
 * fields. The constructor connects; after that each Execute or DescribeParameters call works on a
 * statement handle of its own, freed on return or throw. Execute walks the results of a batch and
 * passes each result set to ReadResultSet, which reads it row by row through ReadField and
 * ReadText. Failures go through the handle's first diagnostic record, with the values in secrets_
 * masked before the message leaves.
 */
#include "odbc_session.h"

#include <cstdint>
#include <vector>

#include "odbc_diagnostics.h"
#include "odbc_field_text.h"

namespace ado::odbc {
namespace {

// ODBC passes integer attributes in the pointer argument itself, so the number is cast and nothing
// is dereferenced.
SQLPOINTER IntegerAttribute(uintptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

// Fetches a fixed-size value of C type `c_type`; false for NULL.
template <class Value>
bool GetFixed(const Handle& statement, SQLUSMALLINT column, SQLSMALLINT c_type, Value& value, SQLRETURN& rc) {
  // The indicator starts at 0, so a failed call does not look like NULL. The caller must still
  // test `rc`, because `value` then keeps what it held before.
  SQLLEN indicator = 0;
  rc = SQLGetData(statement.get(), column, c_type, &value, sizeof value, &indicator);
  return indicator != SQL_NULL_DATA;
}

}  // namespace

// environment_ is declared before connection_, so it exists when the connection handle is made and
// is freed after it. The full connection string goes first in secrets_: masking runs in order, and
// a password replaced earlier would keep the whole string from matching.
OdbcSession::OdbcSession(const ConnectRequest& request, std::string source)
    : source_(std::move(source)),
      secrets_{request.text},
      environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE),
      connection_(ConnectionHandle(environment_)) {
  secrets_.insert(secrets_.end(), request.secrets.begin(), request.secrets.end());
  // The login time-out and the packet size have to be set before connecting, since they govern the
  // login itself.
  SQLSetConnectAttrW(connection_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                     IntegerAttribute(static_cast<uintptr_t>(request.login_timeout_seconds)), 0);
  if (request.packet_size) {
    SQLSetConnectAttrW(connection_.get(), SQL_ATTR_PACKET_SIZE,
                       IntegerAttribute(static_cast<uintptr_t>(*request.packet_size)), 0);
  }
  std::u16string text = Wide(request.text);
  // SQL_DRIVER_NOPROMPT makes an incomplete connection string fail instead of opening a dialog.
  const SQLRETURN rc = SQLDriverConnectW(connection_.get(), nullptr, WidePointer(text), SQL_NTS, nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The record is read while connection_ still exists. Throwing here skips the destructor's
    // disconnect, but the handles already built are freed.
    const std::optional<Diagnostic> diagnostic = FirstDiagnostic(connection_);
    throw ConnectError(diagnostic ? diagnostic->text : "", secrets_, source_);
  }
}

// ODBC wants a connection closed before its handle is freed. This body runs before the members are
// destroyed, which gives that order.
OdbcSession::~OdbcSession() { SQLDisconnect(connection_.get()); }

void OdbcSession::RaiseStatementError(const Handle& statement) const {
  // The record is copied out before the throw, because unwinding frees the statement handle. With
  // no record, the error has empty text and the general statement error code.
  const std::optional<Diagnostic> diagnostic = FirstDiagnostic(statement);
  throw diagnostic ? StatementError(diagnostic->sqlstate, diagnostic->text, secrets_, source_)
                   : StatementError("", "", secrets_, source_);
}

StatementOutcome OdbcSession::Execute(std::string_view statement_text, int timeout_seconds) {
  const Handle statement(SQL_HANDLE_STMT, connection_.get());
  // A negative time-out becomes 0, which in ODBC means no limit.
  SQLSetStmtAttrW(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                  IntegerAttribute(static_cast<uintptr_t>(timeout_seconds < 0 ? 0 : timeout_seconds)), 0);
  std::u16string text = Wide(statement_text);
  SQLRETURN rc = SQLExecDirectW(statement.get(), WidePointer(text), static_cast<SQLINTEGER>(text.size()));
  StatementOutcome outcome;
  // One pass for each result of the batch: a result set, or a count of affected rows.
  for (bool first = true;; first = false) {
    // Checked at the top so that it covers both the first execution and each later SQLMoreResults.
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) RaiseStatementError(statement);
    if (rc == SQL_NO_DATA) {
      // On the first pass SQL_NO_DATA comes from the execution and the batch may still hold more
      // results. On later passes it comes from SQLMoreResults and means the end.
      if (!first) break;
      // A searched update or delete that touched no row.
      outcome.rows_affected = 0;
    } else {
      SQLSMALLINT columns = 0;
      if (!SQL_SUCCEEDED(SQLNumResultCols(statement.get(), &columns))) RaiseStatementError(statement);
      if (columns > 0) {
        RecordSet records = ReadResultSet(statement, columns);
        // The first result set is kept. Later ones are still read to their end, so an error among
        // their rows is raised too.
        if (!outcome.records) outcome.records = std::move(records);
      } else {
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(SQLRowCount(statement.get(), &count)) && count >= 0) {
          // A negative total means no count has been seen yet, so the sum starts from 0: counts of
          // 3 and 2 give 5. A driver's count of -1 means unknown and is not added.
          outcome.rows_affected = (outcome.rows_affected < 0 ? 0 : outcome.rows_affected) + count;
        }
      }
    }
    rc = SQLMoreResults(statement.get());
  }
  return outcome;
}

int OdbcSession::DescribeParameters(std::string_view statement_text) {
  const Handle statement(SQL_HANDLE_STMT, connection_.get());
  std::u16string text = Wide(statement_text);
  // The statement is prepared but not run; SQLNumParams needs a prepared statement to count its
  // markers.
  if (!SQL_SUCCEEDED(SQLPrepareW(statement.get(), WidePointer(text), static_cast<SQLINTEGER>(text.size())))) {
    RaiseStatementError(statement);
  }
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumParams(statement.get(), &count))) RaiseStatementError(statement);
  return count;
}

RecordSet OdbcSession::ReadResultSet(const Handle& statement, SQLSMALLINT columns) const {
  RecordSet records;
  std::vector<SQLSMALLINT> types;
  for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    auto describe = [&] {
      return SQLDescribeColW(statement.get(), column, name.data(), static_cast<SQLSMALLINT>(name.size()),
                             &length, &type, &size, &digits, &nullable);
    };
    if (!SQL_SUCCEEDED(describe())) RaiseStatementError(statement);
    // `length` counts characters without the terminator, so 256 slots hold a name of up to 255. A
    // name of 300 is cut at first; the buffer grows to 301 and the column is described again.
    if (length >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(length) + 1);
      if (!SQL_SUCCEEDED(describe())) RaiseStatementError(statement);
    }
    records.columns.push_back(Narrow(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), static_cast<size_t>(length))));
    types.push_back(type);
  }
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(statement.get()))) {
    std::vector<FieldValue> row;
    row.reserve(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
      // Columns are read once and in ascending order, as many drivers require of SQLGetData.
      row.push_back(ReadField(statement, static_cast<SQLUSMALLINT>(i + 1), types[i]));
    }
    records.rows.push_back(std::move(row));
  }
  // The loop also ends when a fetch fails, so only SQL_NO_DATA counts as a complete result set.
  if (rc != SQL_NO_DATA) RaiseStatementError(statement);
  return records;
}

FieldValue OdbcSession::ReadField(const Handle& statement, SQLUSMALLINT column, SQLSMALLINT type) const {
  FieldValue field;
  SQLRETURN rc = SQL_SUCCESS;
  // Date and time types appear under both their ODBC 3 and ODBC 2 codes. Types not listed are read
  // as the driver's own character form.
  switch (type) {
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double value = 0;
      field.is_null = !GetFixed(statement, column, SQL_C_DOUBLE, value, rc);
      if (!field.is_null) field.text = FloatText(value);
      break;
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT value{};
      field.is_null = !GetFixed(statement, column, SQL_C_TYPE_TIMESTAMP, value, rc);
      if (!field.is_null) {
        field.text = DateText(value.year, value.month, value.day) + " " +
                     TimeText(value.hour, value.minute, value.second, value.fraction);
      }
      break;
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
      SQL_DATE_STRUCT value{};
      field.is_null = !GetFixed(statement, column, SQL_C_TYPE_DATE, value, rc);
      if (!field.is_null) field.text = DateText(value.year, value.month, value.day);
      break;
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      SQL_TIME_STRUCT value{};
      field.is_null = !GetFixed(statement, column, SQL_C_TYPE_TIME, value, rc);
      if (!field.is_null) field.text = TimeText(value.hour, value.minute, value.second);
      break;
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Read as characters, so that the digits do not pass through a binary double. ReadText
      // raises its own errors, hence the return without the check below.
      field = ReadText(statement, column);
      if (!field.is_null) field.text = DecimalText(std::move(field.text));
      return field;
    default:
      return ReadText(statement, column);
  }
  // Covers the fixed-size reads above. Text built from a failed read is dropped here by the throw.
  if (!SQL_SUCCEEDED(rc)) RaiseStatementError(statement);
  return field;
}

FieldValue OdbcSession::ReadText(const Handle& statement, SQLUSMALLINT column) const {
  // Read in parts: a long text arrives truncated, part by part, until SQL_SUCCESS.
  constexpr size_t kPart = 2048;
  std::vector<SQLWCHAR> buffer(kPart + 1);
  std::u16string text;
  while (true) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement.get(), column, SQL_C_WCHAR, buffer.data(),
                                    static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) RaiseStatementError(statement);
    if (indicator == SQL_NULL_DATA) return FieldValue{};
    size_t chars = kPart;  // a truncated part fills the buffer but for its terminator
    // The indicator gives the bytes left before this call. For 5000 characters it is 10000, 5904
    // and 1808, so the parts taken are 2048, 2048 and 904. SQL_NO_TOTAL means the driver does not
    // know the length, and the part counts as full.
    if (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) <= kPart) {
      chars = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    }
    text.append(reinterpret_cast<const char16_t*>(buffer.data()), chars);
    if (rc == SQL_SUCCESS) break;
  }
  // An empty string ends up here as non-null with empty text, distinct from the NULL return above.
  // Conversion waits until the parts are joined, so a surrogate pair split between two parts stays
  // whole.
  return FieldValue{false, Narrow(text)};
}

}  // namespace ado::odbc

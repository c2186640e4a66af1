// The seam between the data-access components and the servers behind them.
//
// A provider turns the properties of a connection string into an open Session; a session runs one
// statement text at a time. Providers are chosen by the connection string's Provider key, compared
// without regard to letter case. The embedded SQL Server stand-in is built in under the name
// "EmbeddedSqlServer"; another provider (an ODBC bridge to a real server, say) is added by
// RegisterProvider without touching the components.
//
// Texts crossing this seam are UTF-8: statements, values, column names and error descriptions.
// A provider reports a failure by throwing ProviderError; the components turn it into the class
// library's EOleException once, where the failure reaches them. Sessions are owned by the
// connection component that opened them and used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection_string.h"

namespace ado {

// HRESULTs that the layer itself raises.
constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t kDB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14u);
constexpr int32_t kDB_E_PARAMNOTOPTIONAL = static_cast<int32_t>(0x80040E10u);
// A statement cancelled because it ran past its command time-out ("Query timeout expired").
constexpr int32_t kDB_E_ABORTLIMITREACHED = static_cast<int32_t>(0x80040E31u);

// A failure in a provider: its description (UTF-8, as the provider words it; may be empty), the
// HRESULT, and the provider's name as the error's source.
class ProviderError : public std::runtime_error {
 public:
  ProviderError(std::string description, int32_t code, std::string source)
      : std::runtime_error(description),
        description_(std::move(description)),
        code_(code),
        source_(std::move(source)) {}
  const std::string& Description() const noexcept { return description_; }
  int32_t Code() const noexcept { return code_; }
  const std::string& Source() const noexcept { return source_; }

 private:
  std::string description_;
  int32_t code_;
  std::string source_;
};

struct FieldValue {
  bool is_null = true;
  std::string text;  // UTF-8; integers and reals in their usual decimal form
};

struct RecordSet {
  std::vector<std::string> columns;
  std::vector<std::vector<FieldValue>> rows;
};

struct StatementOutcome {
  std::optional<RecordSet> records;  // set when the statement yields a result set, even an empty one
  int64_t rows_affected = -1;        // -1 when the provider does not know
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs the statement text; every row of a result set is fetched before this returns.
  // `timeout_seconds` is the command's time-out (0: no limit): a statement still running when it
  // passes is cancelled, leaves nothing half-made, and fails with ProviderError "Query timeout
  // expired", code kDB_E_ABORTLIMITREACHED; the session stays usable for the next statement.
  virtual StatementOutcome Execute(std::string_view statement, int timeout_seconds) = 0;
  // The number of parameter markers ('?') the statement holds, asked without running it.
  virtual int DescribeParameters(std::string_view statement) = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::unique_ptr<Session> Open(const ConnectionProperties& properties) = 0;
};

// Adds a provider under `name`; a later registration of the same name replaces the earlier one.
// The registry keeps the provider until ClearRegisteredProviders (for tests) or the module's unload
// (FinalizeDataAccess, ado/register.h).
void RegisterProvider(std::string_view name, std::shared_ptr<Provider> provider);
void ClearRegisteredProviders() noexcept;
// The provider that serves these properties. Raises ProviderError when the Provider key is missing
// or names no known provider.
std::shared_ptr<Provider> ProviderFor(const ConnectionProperties& properties);

// The built-in provider of the embedded server: Data Source (or Server) names the server folder,
// Initial Catalog (or Database) the database, master when absent. User ID and Password are accepted
// and not checked: the embedded server has no logins.
std::shared_ptr<Provider> EmbeddedSqlServerProvider();

// Free the registry and the embedded provider; FinalizeDataAccess runs them.
void FreeProviderRegistry() noexcept;
void FreeEmbeddedSqlServerProvider() noexcept;

}  // namespace ado

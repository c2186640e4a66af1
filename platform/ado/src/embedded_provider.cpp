// The built-in provider: connection properties and statements handed to the embedded server.
#include <atomic>

#include "ado/provider.h"
#include "sqlserver/server.h"

namespace ado {
namespace {

constexpr const char* kSource = "EmbeddedSqlServer";

// Gives a server error, from opening as well as from a statement, the same HRESULT. Being
// noreturn, it lets the catch blocks below end functions that must return a value.
[[noreturn]] void Rethrow(const sqlserver::ServerError& error) {
  throw ProviderError(error.what(), kDB_E_ERRORSINCOMMAND, kSource);
}

// Moves the column names and cell texts out of `result` instead of copying them, so the caller
// must not read them afterwards.
RecordSet ToRecordSet(sqlserver::ResultSet&& result) {
  RecordSet records;
  records.columns = std::move(result.columns);
  records.rows.reserve(result.rows.size());
  for (auto& row : result.rows) {
    std::vector<FieldValue> values;
    values.reserve(row.size());
    for (auto& cell : row) values.push_back(FieldValue{cell.is_null, std::move(cell.text)});
    records.rows.push_back(std::move(values));
  }
  return records;
}

class EmbeddedSession : public Session {
 public:
  explicit EmbeddedSession(std::unique_ptr<sqlserver::Connection> connection)
      : connection_(std::move(connection)) {}

  StatementOutcome Execute(std::string_view statement, int timeout_seconds) override {
    try {
      sqlserver::BatchResult result = connection_->Execute(statement, timeout_seconds);
      StatementOutcome outcome;
      outcome.rows_affected = result.rows_affected;
      // `records` stays unset without a result set; a set with no rows still yields its columns
      // and an empty row list.
      if (result.result_set) outcome.records = ToRecordSet(std::move(*result.result_set));
      return outcome;
    } catch (const sqlserver::QueryTimeoutExpired& error) {
      // Handlers are tried in order, so a time-out is caught here ahead of the general handler and
      // keeps its own code, by which callers can tell it from a faulty statement.
      throw ProviderError(error.what(), kDB_E_ABORTLIMITREACHED, kSource);
    } catch (const sqlserver::ServerError& error) {
      Rethrow(error);
    }
  }

  int DescribeParameters(std::string_view statement) override {
    try {
      return connection_->CountParameters(statement);
    } catch (const sqlserver::ServerError& error) {
      Rethrow(error);
    }
  }

 private:
  std::unique_ptr<sqlserver::Connection> connection_;
};

class EmbeddedProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const ConnectionProperties& properties) override {
    const std::string folder = properties.FindAny({"Data Source", "Server", "Address", "Addr"}).value_or("");
    std::string database = properties.FindAny({"Initial Catalog", "Database"}).value_or("");
    // Covers a missing key and an empty value alike. With "Initial Catalog=;Database=Sales"
    // FindAny stops at the empty first key, so master is opened, not Sales.
    if (database.empty()) database = "master";
    try {
      return std::make_unique<EmbeddedSession>(sqlserver::Connection::Open(folder, database));
    } catch (const sqlserver::ServerError& error) {
      Rethrow(error);
    }
  }
};

}  // namespace

namespace {
// Created on first use and freed by FreeEmbeddedSqlServerProvider; sessions hold no reference to it.
std::atomic<Provider*> g_embedded{nullptr};
}  // namespace

std::shared_ptr<Provider> EmbeddedSqlServerProvider() {
  Provider* provider = g_embedded.load(std::memory_order_acquire);
  if (provider == nullptr) {
    auto* fresh = new EmbeddedProvider;
    // Two threads may both find null and build a provider. The exchange lets one store its own;
    // for the other it fails and loads the stored pointer into `provider`, so the spare object is
    // deleted and both return the same one.
    if (g_embedded.compare_exchange_strong(provider, fresh, std::memory_order_acq_rel)) {
      provider = fresh;
    } else {
      delete fresh;
    }
  }
  // The shared pointer does not own the provider: the module's unload frees it.
  return std::shared_ptr<Provider>(provider, [](Provider*) {});
}

// Pointers handed out earlier do not keep the provider alive, so none may be used after this. The
// exchange makes a repeated call delete null, which does nothing, and a later
// EmbeddedSqlServerProvider call builds a new provider.
void FreeEmbeddedSqlServerProvider() noexcept {
  delete g_embedded.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace ado

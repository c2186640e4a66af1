// A provider for tests that stands between the data-access components and the embedded server: it
// forwards every session to the embedded server's provider and fails the statements that a test
// names, so that a server failure can be had on demand where the server itself offers no honest way
// to make one happen (a catalogue query that times out, a drop that the server refuses).
//
// What it imitates: a server that fails one statement and answers every other one normally. A
// failing statement never reaches the server, so it has done nothing there; the others reach it
// with their time limits. What it does not: failing connections or parameter information
// requests; those go to the server unchanged.
//
// Ownership: the provider and the sessions it opens share one plan of faults and one record of
// statements, so a session that outlives the provider's registration still follows the plan. One
// thread at a time, as every session of the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/provider.h"

namespace ado::testing {

namespace detail {
struct FaultPlan;
}

// The name under which ScopedFaultyProvider registers the provider.
constexpr const char* kFaultyProviderName = "FaultyEmbeddedSqlServer";

// Raises the error of a fault, in place of running `statement`; it must throw.
using RaiseFault = std::function<void(std::string_view statement)>;

// A provider error, as the server raises it for a failed statement: the components turn it into
// EOleException, which the statement runners log.
RaiseFault ProviderFailure(std::string description, int32_t code = kDB_E_ERRORSINCOMMAND);

// An error that is not a provider error: the class library's OLE system error (EOleSysError), the
// base class of EOleException. The components pass it on untouched, and a handler that takes more
// than provider errors would take it, so it shows such a handler.
RaiseFault NonProviderFailure(std::string message);

class FaultInjectingProvider : public Provider {
 public:
  explicit FaultInjectingProvider(std::shared_ptr<Provider> target = EmbeddedSqlServerProvider());
  ~FaultInjectingProvider() override;

  // Statements whose text holds `part` (compared exactly) fail with `raise`: every one of them, or
  // with `occurrence` n > 0 only the nth statement that holds it, counted from the call. The faults
  // are tried in the order they were added; the first that fails a statement ends the search.
  void FailStatements(std::string part, RaiseFault raise, int occurrence = 0);
  // Runs `hook` whenever a session of this provider closes (its connection is closed or freed),
  // before the session goes; null for none. Reset forgets it.
  void OnSessionClosed(std::function<void()> hook);
  // Forgets every fault, the record of statements and the closing hook.
  void Reset();

  // The text of every statement that sessions of this provider were asked to run since the last
  // reset, failed ones included, in order, as it reached the provider (a query's statement lines
  // end in a line break).
  std::vector<std::string> Statements() const;

  std::unique_ptr<Session> Open(const ConnectionProperties& properties) override;

 private:
  std::shared_ptr<Provider> target_;
  std::shared_ptr<detail::FaultPlan> plan_;
};

// Registers a new FaultInjectingProvider under kFaultyProviderName for the object's lifetime; the
// destructor clears the provider registry.
class ScopedFaultyProvider {
 public:
  ScopedFaultyProvider();
  ~ScopedFaultyProvider();
  ScopedFaultyProvider(const ScopedFaultyProvider&) = delete;
  ScopedFaultyProvider& operator=(const ScopedFaultyProvider&) = delete;

  FaultInjectingProvider& operator*() const { return *provider_; }
  FaultInjectingProvider* operator->() const { return provider_.get(); }

 private:
  std::shared_ptr<FaultInjectingProvider> provider_;
};

// "Provider=FaultyEmbeddedSqlServer;Data Source=<server_folder>;Initial Catalog=<catalog>"
std::string FaultyServerConnection(const std::string& server_folder, const std::string& catalog = "master");

}  // namespace ado::testing

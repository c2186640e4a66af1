/*
 * Wraps another provider's sessions so that chosen statements throw instead of running. Each
 * opened session shares the provider's plan and passes every statement through the plan's check
 * before forwarding it. The check records the text, then looks for a fault to raise. Because the
 * plan is shared and changed in place, faults added or cleared later also apply to sessions that
 * are already open.
 */
#include "fault_injecting_provider.h"

#include <stdexcept>
#include <utility>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace ado::testing {

namespace detail {

// Held by shared pointer from the provider and its sessions, so it lives until the last of them is
// gone.
struct FaultPlan {
  struct Fault {
    std::string part;
    RaiseFault raise;
    int occurrence = 0;  // 0: every match
    int matches = 0;
  };
  std::vector<Fault> faults;
  std::vector<std::string> statements;
  std::function<void()> on_session_closed;

  // Raises the error of the first fault that takes `statement`; returns when none does.
  void Check(std::string_view statement) {
    // Recorded before the search, since a raised fault leaves this function at once.
    statements.emplace_back(statement);
    // Taken by reference so that the match count persists between statements.
    for (Fault& fault : faults) {
      if (statement.find(fault.part) == std::string_view::npos) continue;
      ++fault.matches;
      // With occurrence 2, the first match passes on, the second raises and the third passes on
      // again. A fault further down the list does not count a statement that an earlier one has
      // failed.
      if (fault.occurrence == 0 || fault.matches == fault.occurrence) {
        fault.raise(statement);
        // Reports a raise function that breaks its duty to throw; otherwise the statement would
        // run as if no fault were planned.
        throw std::logic_error("a fault's raise function returned for: " + std::string(statement));
      }
    }
  }
};

}  // namespace detail

namespace {

class FaultInjectingSession : public Session {
 public:
  FaultInjectingSession(std::unique_ptr<Session> target, std::shared_ptr<detail::FaultPlan> plan)
      : target_(std::move(target)), plan_(std::move(plan)) {}
  ~FaultInjectingSession() override {
    // The destructor's body runs before the members are destroyed, so the target session still
    // exists during the hook.
    if (plan_->on_session_closed) plan_->on_session_closed();
  }

  StatementOutcome Execute(std::string_view statement, int timeout_seconds) override {
    plan_->Check(statement);
    return target_->Execute(statement, timeout_seconds);
  }
  int DescribeParameters(std::string_view statement) override {
    return target_->DescribeParameters(statement);
  }

 private:
  std::unique_ptr<Session> target_;
  std::shared_ptr<detail::FaultPlan> plan_;
};

}  // namespace

RaiseFault ProviderFailure(std::string description, int32_t code) {
  // The function keeps its own copy of the text, so one fault can raise the same error many times.
  return [description = std::move(description), code](std::string_view) {
    throw ProviderError(description, code, kFaultyProviderName);
  };
}

RaiseFault NonProviderFailure(std::string message) {
  return [message = std::move(message)](std::string_view) {
    throw rtl::EOleSysError(rtl::Ansi(message), kE_FAIL);
  };
}

FaultInjectingProvider::FaultInjectingProvider(std::shared_ptr<Provider> target)
    : target_(std::move(target)), plan_(std::make_shared<detail::FaultPlan>()) {}

FaultInjectingProvider::~FaultInjectingProvider() = default;

void FaultInjectingProvider::FailStatements(std::string part, RaiseFault raise, int occurrence) {
  plan_->faults.push_back(detail::FaultPlan::Fault{std::move(part), std::move(raise), occurrence, 0});
}

void FaultInjectingProvider::OnSessionClosed(std::function<void()> hook) {
  plan_->on_session_closed = std::move(hook);
}

void FaultInjectingProvider::Reset() {
  // Emptied rather than replaced by a new plan, because open sessions hold a pointer to this one.
  plan_->faults.clear();
  plan_->statements.clear();
  plan_->on_session_closed = nullptr;
}

std::vector<std::string> FaultInjectingProvider::Statements() const { return plan_->statements; }

std::unique_ptr<Session> FaultInjectingProvider::Open(const ConnectionProperties& properties) {
  // The target opens first; if that throws, no wrapping session is made and the error reaches the
  // caller.
  return std::make_unique<FaultInjectingSession>(target_->Open(properties), plan_);
}

ScopedFaultyProvider::ScopedFaultyProvider() : provider_(std::make_shared<FaultInjectingProvider>()) {
  RegisterProvider(kFaultyProviderName, provider_);
}

// Clears the whole registry, so of two such objects alive together the first to go also ends the
// other's registration.
ScopedFaultyProvider::~ScopedFaultyProvider() { ClearRegisteredProviders(); }

std::string FaultyServerConnection(const std::string& server_folder, const std::string& catalog) {
  return std::string("Provider=") + kFaultyProviderName + ";Data Source=" + server_folder +
         ";Initial Catalog=" + catalog;
}

}  // namespace ado::testing

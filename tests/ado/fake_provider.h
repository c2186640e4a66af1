// A provider that records what reaches it and answers as the test tells it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ado/provider.h"

namespace ado::testing {

struct FakeServer {
  std::vector<std::string> executed;
  std::vector<int> timeouts;  // the time limit each executed statement was given, in seconds
  std::vector<std::string> described;
  int opens = 0;
  std::optional<ProviderError> open_error;
  std::optional<ProviderError> execute_error;
  std::optional<ProviderError> describe_error;
  std::optional<RecordSet> records;  // what every statement returns
};

class FakeProvider : public Provider {
 public:
  explicit FakeProvider(FakeServer& server) : server_(server) {}
  std::unique_ptr<Session> Open(const ConnectionProperties&) override;

 private:
  FakeServer& server_;
};

}  // namespace ado::testing

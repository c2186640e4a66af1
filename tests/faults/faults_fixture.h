// The job window in the test process, pointed by the instance library at an embedded server behind
// the fault-injecting provider: a host installation with the full instance library, a sample
// accounting database, and helpers that restore it with no fault planned.
#pragma once

#include <string>
#include <vector>

#include "fault_injecting_provider.h"
#include "window_fixtures.h"

namespace job_test {

class FaultsTest : public WindowTest {
 protected:
  void SetUp() override;

  // Makes `name` under the scratch folder the server that the instance library names.
  void UseServer(const std::string& name);
  // A new window whose working copy of the sample lies in the work folder `work`.
  TForm_DealWithDAZ& WindowWithCopy(const std::string& work);
  // Restores the sample from the work folder `work` with no fault planned and an empty host log (the
  // provider's plan and the log are cleared before and after); returns the window.
  TForm_DealWithDAZ& RestoreWithoutFaults(const std::string& work);

  // The data file that the server holds as the database VUDidi, or nothing when it holds none;
  // read through the plain embedded server, past the faults.
  std::vector<std::string> VUDidiFiles() const;
  // Whether the provider was asked to run a statement holding `part`.
  bool Ran(const std::string& part) const;

  ado::testing::ScopedFaultyProvider faulty_;
  const fs::path sample_ = scratch_.path() / "sample.db";
  const HostInstallation host_{scratch_.path() / "host", Vandrel::kBoth};
  fs::path server_;
};

}  // namespace job_test

// The job window in the test process, pointed by the instance library at an embedded server behind
// the fault-injecting provider: a host installation with the full instance library, a sample
// accounting database, and helpers that restore it with no fault planned.
#pragma once

#include <string>
#include <vector>

#include "fault_injecting_provider.h"
#include "vcl/forms.h"
#include "window_fixtures.h"

namespace job_test {

// The conversion tables' voucher-table listing, as it reaches the provider without its line end.
inline const std::string kVoucherTableListing =
    "select name from (SELECT name FROM sysobjects WHERE (OBJECTPROPERTY(id, N'IsUserTable') = 1) ) a "
    "where left(name,6)='gl_trn' and ltrim(name)<>'gl_trntm' and ltrim(name)<>'gl_trnbala'";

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
  // Builds a window for the sample and the work folder `work`, as DoIt does, and runs it modally;
  // the time from its construction to the end of the run lands in `elapsed_ms`. The window stays
  // in window_.
  vcl::TModalResult RunJob(const std::string& work, uint64_t& elapsed_ms);

  ado::testing::ScopedFaultyProvider faulty_;
  const fs::path sample_ = scratch_.path() / "sample.db";
  const HostInstallation host_{scratch_.path() / "host", Vandrel::kBoth};
  fs::path server_;
  TForm_DealWithDAZ* window_ = nullptr;
};

}  // namespace job_test

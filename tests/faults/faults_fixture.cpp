/*
 * Prepares a sample database and a server folder, and points the instance settings at that server
 * through the fault-injecting provider. Jobs and restores then run against it, while the check of
 * the attached files takes a plain connection that neither fails nor adds to the recorded
 * statements.
 */
#include "faults_fixture.h"

#include "MorlintDLL.h"
#include "rtl/codepage.h"
#include "win/clock.h"
#include "win/module.h"

namespace job_test {

void FaultsTest::SetUp() {
  WindowTest::SetUp();
  win::SetExecutablePathForTesting(host_.program.string());
  sample_db::Write(sample_.string(), {.voucher_rows = 64, .item_rows = 8});
  UseServer("server");
}

void FaultsTest::UseServer(const std::string& name) {
  server_ = scratch_.path() / name;
  // An existing folder is kept with its contents, so a fresh server needs a name not used before
  // in the test.
  fs::create_directories(server_);
  SetInstanceSettings(ado::testing::FaultyServerConnection(server_.string()), std::nullopt);
}

TForm_DealWithDAZ& FaultsTest::WindowWithCopy(const std::string& work) {
  TForm_DealWithDAZ& window = NewWindow();
  PlaceWorkingCopy(window, sample_, scratch_.path() / work);
  return window;
}

TForm_DealWithDAZ& FaultsTest::RestoreWithoutFaults(const std::string& work) {
  faulty_->Reset();
  MorlintClearLog();
  TForm_DealWithDAZ& window = WindowWithCopy(work);
  EXPECT_TRUE(window.RestoreDatabase());
  EXPECT_TRUE(HostLog().empty());
  MorlintClearLog();
  // Clears the restore's own statements, so that Ran afterwards reports only what follows.
  faulty_->Reset();
  return window;
}

std::vector<std::string> FaultsTest::VUDidiFiles() const {
  return ServerValues(ServerConnection(server_), "select filename from sysdatabases where name = 'VUDidi'",
                      "filename");
}

// The search is case-sensitive and also finds statements that were made to fail.
bool FaultsTest::Ran(const std::string& part) const {
  for (const std::string& statement : faulty_->Statements()) {
    if (statement.find(part) != std::string::npos) return true;
  }
  return false;
}

vcl::TModalResult FaultsTest::RunJob(const std::string& work, uint64_t& elapsed_ms) {
  const fs::path working_folder = scratch_.path() / work / "TempLateTemp";
  fs::create_directories(working_folder);
  // Taken before the window is built, so the wait for its first timer tick counts in full.
  const uint64_t start = win::TickCount();
  window_ = &NewWindow();
  // Both paths must be set before ShowModal, since the timer starts the job inside the modal run.
  window_->FSourceFile = rtl::Ansi(sample_.string());
  window_->FTempFolder = rtl::Ansi(working_folder.string() + "/");
  const vcl::TModalResult result = window_->ShowModal();
  elapsed_ms = win::TickCount() - start;
  return result;
}

}  // namespace job_test

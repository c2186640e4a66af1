// The plug-in's code linked into the test process, set up as the library's load sets it up (this
// module's handle, the shared memory manager, the class library, the unit), with COM on the test
// thread and the manual clock; and a job window built from its layout for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DealWithSqlServerCopy.h"
#include "job_fixtures.h"

namespace job_test {

// Each test starts with an empty host log, no message boxes shown, an empty server connection
// string, no instance-library settings and the real executable path, and leaves them so.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new job window; freed by the fixture at the end of the test.
  TForm_DealWithDAZ& NewWindow();
  // Copies `source` to a working copy under `work_folder` and records it as the window's FTempFile.
  void PlaceWorkingCopy(TForm_DealWithDAZ& window, const fs::path& source, const fs::path& work_folder);

  ScratchFolder scratch_;

 private:
  std::vector<std::unique_ptr<TForm_DealWithDAZ, void (*)(TForm_DealWithDAZ*)>> windows_;
};

// The UTF-8 texts of the message boxes shown since the test began.
std::vector<std::string> ShownMessages();
std::string Utf8(const AnsiString& ansi);

// The values of `column` of every row that `sql` gives on a fresh connection (ado components).
std::vector<std::string> ServerValues(const std::string& connection, const std::string& sql,
                                      const std::string& column);

}  // namespace job_test

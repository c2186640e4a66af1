// The whole job sequence, started by the window's timer inside its modal run, when an error escapes
// the conversion tables after a good restore: the 1 that the restore set becomes 2, and the host
// log ends with the sequence's entry for that error.
#include <gtest/gtest.h>

#include <algorithm>

#include "MorlintDLL.h"
#include "faults_fixture.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "win/clock.h"

namespace job_test {
namespace {

using ado::testing::NonProviderFailure;
using ado::testing::ProviderFailure;
using ado::testing::RaiseFault;

const std::string kJobFailed = "数据预处理出现异常！";
const std::vector<std::string> kBuiltTables = {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"};

class JobFaultsTest : public FaultsTest {
 protected:
  // Builds a window for the sample and the work folder `work`, as DoIt does, and runs it modally;
  // the time from its construction to the end of the run lands in `elapsed_ms`.
  vcl::TModalResult RunJob(const std::string& work, uint64_t& elapsed_ms) {
    const fs::path working_folder = scratch_.path() / work / "TempLateTemp";
    fs::create_directories(working_folder);
    const uint64_t start = win::TickCount();
    window_ = &NewWindow();
    window_->FSourceFile = rtl::Ansi(sample_.string());
    window_->FTempFolder = rtl::Ansi(working_folder.string() + "/");
    const vcl::TModalResult result = window_->ShowModal();
    elapsed_ms = win::TickCount() - start;
    return result;
  }

  TForm_DealWithDAZ* window_ = nullptr;
};

TEST_F(JobFaultsTest, AnErrorEscapingTheConversionTablesAfterAGoodRestoreEndsTheJobWithFailure) {
  const struct {
    const char* name;
    const char* failing;  // empty: no fault
    RaiseFault raise;
    vcl::TModalResult result;
    std::vector<std::string> log;
    std::vector<std::string> built;
  } cases[] = {
      {"no fault: the provider passes everything on", "", nullptr, vcl::mrOk, {}, kBuiltTables},
      {"the listing fails with a provider error",
       "FROM sysobjects",
       ProviderFailure("Query timeout expired"),
       vcl::mrCancel,
       {"SQL=select name from (SELECT name FROM sysobjects WHERE (OBJECTPROPERTY(id, N'IsUserTable') = 1) ) "
        "a "
        "where left(name,6)='gl_trn' and ltrim(name)<>'gl_trntm' and ltrim(name)<>'gl_trnbala'"
        "不能执行Query timeout expired",
        kJobFailed + "FADOQuery: Cannot perform this operation on a closed dataset"},
       {}},
      {"a statement fails with an error that is not a provider error",
       "Create Table vesk_J4_aidInfo",
       NonProviderFailure("COM object lost"),
       vcl::mrCancel,
       {kJobFailed + "COM object lost"},
       {"pz"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseServer("server" + std::to_string(n));
    faulty_->Reset();
    if (*c.failing != '\0') faulty_->FailStatements(c.failing, c.raise);
    MorlintClearLog();
    uint64_t elapsed_ms = 0;

    EXPECT_EQ(RunJob("work" + std::to_string(n++), elapsed_ms), c.result);

    // The first tick after 1000 ms, then the 2000 ms pause that only a good restore makes.
    EXPECT_EQ(elapsed_ms, 3000u) << "the restore did not succeed";
    EXPECT_EQ(HostLog(), c.log);
    EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{Utf8(window_->FTempFile)});
    const DataFile restored(Utf8(window_->FTempFile));
    for (const std::string& table : kBuiltTables) {
      const bool expected = std::find(c.built.begin(), c.built.end(), table) != c.built.end();
      EXPECT_EQ(restored.HasTable(table), expected) << table;
    }
  }
}

}  // namespace
}  // namespace job_test

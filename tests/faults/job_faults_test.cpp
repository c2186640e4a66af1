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

using JobFaultsTest = FaultsTest;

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
       {"SQL=" + kVoucherTableListing + "不能执行Query timeout expired",
        kJobFailed + "FADOQuery: Cannot perform this operation on a closed dataset"},
       {}},
      {"a statement fails with an error that is not a provider error",
       "Create Table vesk_J4_aidInfo",
       NonProviderFailure("COM object lost"),
       vcl::mrCancel,
       {kJobFailed + "COM object lost"},
       {"pz"}},
      {"an escaping error without a message: the prefix alone",
       "Create Table vesk_J4_aidInfo",
       NonProviderFailure(""),
       vcl::mrCancel,
       {kJobFailed},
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

// The restore fails (an earlier VUDidi cannot be removed, so the attach finds its name taken) while
// the conversion tables succeed on that earlier database: the restore's 2 stands, with no pause.
TEST_F(JobFaultsTest, AFailedRestoreEndsWithFailureAndNoPauseThoughTheTablesSucceed) {
  TForm_DealWithDAZ& earlier = RestoreWithoutFaults("earlier");
  earlier.StartTimer->SetEnabled(false);  // that window runs no job of its own in the modal run
  const std::string earlier_copy = Utf8(earlier.FTempFile);
  faulty_->FailStatements(" ALTER DATABASE VUDIDI", ProviderFailure("ALTER DATABASE failed"));
  faulty_->FailStatements("drop DATABASE VUDIDI", ProviderFailure("Cannot drop database"));
  uint64_t elapsed_ms = 0;

  EXPECT_EQ(RunJob("work", elapsed_ms), vcl::mrCancel);

  EXPECT_EQ(elapsed_ms, 1000u) << "the pause follows a good restore only";
  const std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[2].rfind("不能还原数据库，创建失败Database 'VUDidi' already exists", 0), 0u) << log[2];
  EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{earlier_copy});
  const DataFile tables(earlier_copy);
  for (const std::string& table : kBuiltTables) EXPECT_TRUE(tables.HasTable(table)) << table;
}

}  // namespace
}  // namespace job_test

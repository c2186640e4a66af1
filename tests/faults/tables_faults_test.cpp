// The conversion tables against a server that fails the voucher-table listing or one of the table
// statements with an error the runners do not take: the step ends there, and the tables show how
// far it got.
#include <gtest/gtest.h>

#include <algorithm>

#include "faults_fixture.h"
#include "rtl/exceptions.h"

namespace job_test {
namespace {

using ado::testing::NonProviderFailure;
using ado::testing::ProviderFailure;

const std::vector<std::string> kBuiltTables = {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"};

using TablesFaultsTest = FaultsTest;

// The failed listing leaves the query closed, so asking for its row count fails with the
// closed-dataset error before the first table statement.
TEST_F(TablesFaultsTest, AFailedListingEndsTheStepBeforeAnyTableIsBuilt) {
  TForm_DealWithDAZ& window = RestoreWithoutFaults("work");
  faulty_->FailStatements("FROM sysobjects", ProviderFailure("Query timeout expired"));

  try {
    window.PrepareConversionTables();
    ADD_FAILURE() << "the step returned";
  } catch (const rtl::EDatabaseError& error) {
    EXPECT_EQ(Utf8(error.Message()), "FADOQuery: Cannot perform this operation on a closed dataset");
  }

  EXPECT_EQ(HostLog(),
            std::vector<std::string>{"SQL=" + kVoucherTableListing + "不能执行Query timeout expired"});
  ASSERT_EQ(faulty_->Statements().size(), 1u) << "a table statement ran: " << faulty_->Statements().back();
  EXPECT_TRUE(window.FTargetConnection->Connected()) << "the step leaves the connection open";
  const DataFile restored(Utf8(window.FTempFile));
  for (const std::string& table : kBuiltTables) EXPECT_FALSE(restored.HasTable(table)) << table;
}

// An error that is not a provider error passes the runner unlogged and ends the step at once.
TEST_F(TablesFaultsTest, ANonProviderErrorInAStatementEndsTheStepThere) {
  const struct {
    const char* name;
    const char* failing;
    int occurrence;
    std::vector<std::string> built;
    int voucher_tables;  // of gl_trn00.., whose rows reach vesk_J4_aidVou; -1: no such table
  } cases[] = {
      {"the first append to PZ", "insert into PZ select * from ", 1, {"pz"}, -1},
      {"the append of gl_trn02 to vesk_J4_aidVou",
       "insert into vesk_J4_aidVou ",
       2,
       {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou"},
       2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseServer("server" + std::to_string(n));
    TForm_DealWithDAZ& window = RestoreWithoutFaults("work" + std::to_string(n++));
    faulty_->FailStatements(c.failing, NonProviderFailure("COM object lost"), c.occurrence);

    try {
      window.PrepareConversionTables();
      ADD_FAILURE() << "the step returned";
    } catch (const rtl::EOleSysError& error) {
      EXPECT_EQ(dynamic_cast<const rtl::EOleException*>(&error), nullptr);
      EXPECT_EQ(Utf8(error.Message()), "COM object lost");
    }

    EXPECT_TRUE(HostLog().empty());
    EXPECT_EQ(faulty_->Statements().back().find(c.failing), 0u)
        << "a statement ran after the failing one: " << faulty_->Statements().back();
    const DataFile restored(Utf8(window.FTempFile));
    for (const std::string& table : kBuiltTables) {
      const bool expected = std::find(c.built.begin(), c.built.end(), table) != c.built.end();
      EXPECT_EQ(restored.HasTable(table), expected) << table;
    }
    if (c.voucher_tables >= 0) {
      const DataFile source(sample_);
      int64_t rows = 0;
      for (int k = 0; k < c.voucher_tables; ++k) {
        rows += source.Count("select count(*) from gl_trn0" + std::to_string(k) +
                             " where id is not null and id <> ''");
      }
      EXPECT_EQ(restored.Count("select count(*) from vesk_J4_aidVou"), rows);
    }
  }
}

}  // namespace
}  // namespace job_test

// Time limits of batches: cancelled on the manual clock, rolled back, the connection still usable.
#include <string>
#include <vector>

#include "clock_driver.h"
#include "server_fixture.h"
#include "win/clock.h"

namespace sqlserver::testing {
namespace {

using vesk::testing::RunWhileClockAdvances;

// Counts without end: only a cancellation stops a statement over it.
constexpr const char* kEndless = "with c(n) as (select 1 union all select n + 1 from c) ";

class StatementTimeoutTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    win::UseManualClock(true);
    master_ = Connect();
    master_->Execute("create table t (n int)");
  }
  void TearDown() override {
    master_.reset();
    win::UseManualClock(false);
    ServerTest::TearDown();
  }

  std::unique_ptr<Connection> master_;
};

TEST_F(StatementTimeoutTest, AStatementPastItsLimitIsCancelledAndUndoneAndTheConnectionGoesOn) {
  // t holds one committed row before each case; the cancelled statement's rows must not join it.
  const struct {
    const char* name;
    std::string batch;
    int limit;
  } cases[] = {
      {"endless select", std::string(kEndless) + "select count(*) from c", 1},
      {"endless insert", std::string(kEndless) + "insert into t select n from c", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    master_->Execute("delete from t; insert into t values (1)");
    bool timed_out = false;
    const uint64_t passed = RunWhileClockAdvances(
        [&] {
          try {
            master_->Execute(c.batch, c.limit);
          } catch (const QueryTimeoutExpired& error) {
            timed_out = true;
            EXPECT_EQ(error.Number(), -2);
            EXPECT_STREQ(error.what(), "Query timeout expired");
          }
        },
        10);  // small steps, so that the statement is well under way when its limit passes
    EXPECT_TRUE(timed_out);
    EXPECT_GE(passed, static_cast<uint64_t>(c.limit) * 1000) << "cancelled before its limit";

    // The next batch, with a limit of its own, runs on the same connection, and its change is
    // committed: nothing of the cancelled statement holds a transaction open.
    master_->Execute("insert into t values (2)", 30);
    EXPECT_EQ(Rows(*Connect(), "select n from t order by n"), (std::vector<std::string>{"1", "2"}));
  }
}

TEST_F(StatementTimeoutTest, WithoutALimitALongStatementRunsToItsEnd) {
  std::vector<std::string> rows;
  const uint64_t passed = RunWhileClockAdvances(
      [&] {
        rows = Rows(*master_,
                    "with c(n) as (select 1 union all select n + 1 from c where n < 500000) "
                    "select count(*) from c");
      },
      1000);
  ASSERT_GT(passed, 30000u) << "the clock did not pass 30 s while the statement ran";
  EXPECT_EQ(rows, std::vector<std::string>{"500000"});
}

}  // namespace
}  // namespace sqlserver::testing

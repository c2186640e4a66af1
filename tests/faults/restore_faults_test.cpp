// The restore step against a server that fails its catalogue query, its removal statements or its
// attach: what is logged, what is removed, what the attach then finds, and the clean-up.
#include <gtest/gtest.h>

#include "MorlintDLL.h"
#include "faults_fixture.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace job_test {
namespace {

using ado::testing::NonProviderFailure;
using ado::testing::ProviderFailure;

const std::string kCatalogueQuery = "select * from sysdatabases WHERE name='VUDIDI'";
const std::string kOffline = " ALTER DATABASE VUDIDI SET OFFLINE WITH ROLLBACK IMMEDIATE";
const std::string kDrop = "drop DATABASE VUDIDI";
const std::string kAttach = "sp_attach_db";
const std::string kAttachFailed = "不能还原数据库，创建失败";
const std::string kNameTaken = "Database 'VUDidi' already exists";

std::string RunnerEntry(const std::string& statement, const std::string& message) {
  return "SQL=" + statement + "不能执行" + message;
}

class RestoreFaultsTest : public FaultsTest {
 protected:
  // The state every way out of the statement block leaves behind.
  void ExpectCleanedUp(TForm_DealWithDAZ& window) const {
    EXPECT_FALSE(window.FTargetConnection->Connected());
    EXPECT_EQ(window.Progress_Step->Percent(), 100);
    EXPECT_FALSE(IsMapped(host_.library));
  }
  static std::string CopyOf(const TForm_DealWithDAZ& window) { return Utf8(window.FTempFile); }
};

// The failed query is closed and holds no row, so nothing is removed: a VUDIDI that exists keeps
// its name, and the attach finds it taken.
TEST_F(RestoreFaultsTest, AFailedCatalogueQueryRemovesNothingBeforeTheAttach) {
  for (const bool earlier_exists : {true, false}) {
    SCOPED_TRACE(earlier_exists ? "VUDIDI exists" : "no VUDIDI");
    const std::string n = earlier_exists ? "1" : "0";
    UseServer("server" + n);
    std::string earlier_copy;
    if (earlier_exists) earlier_copy = CopyOf(RestoreWithoutFaults("earlier" + n));
    faulty_->Reset();
    MorlintClearLog();
    faulty_->FailStatements(kCatalogueQuery, ProviderFailure("Query timeout expired"));
    TForm_DealWithDAZ& window = WindowWithCopy("work" + n);

    const bool restored = window.RestoreDatabase();

    const std::vector<std::string> log = HostLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], RunnerEntry(kCatalogueQuery, "Query timeout expired"));
    EXPECT_FALSE(Ran("ALTER DATABASE"));
    EXPECT_FALSE(Ran("drop DATABASE"));
    EXPECT_TRUE(Ran(kAttach));
    if (earlier_exists) {
      EXPECT_FALSE(restored);
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1].rfind(kAttachFailed + kNameTaken, 0), 0u) << log[1];
      EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{earlier_copy});
    } else {
      EXPECT_TRUE(restored);
      EXPECT_EQ(log.size(), 1u);
      EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{CopyOf(window)});
    }
    ExpectCleanedUp(window);
  }
}

// Each removal statement is logged when it fails, and the next statement runs all the same.
TEST_F(RestoreFaultsTest, ARefusedRemovalIsLoggedAndTheNextStatementStillRuns) {
  const struct {
    const char* name;
    const std::string& refused;
    const char* message;  // as the server words it; the layer cuts the full stop
    bool restored;
  } cases[] = {
      {"offline refused: the drop removes the database while it is online", kOffline,
       "ALTER DATABASE failed because a lock could not be placed on database 'VUDIDI'.", true},
      {"drop refused: the offline VUDIDI keeps the name", kDrop,
       "Cannot drop database \"VUDIDI\" because it is currently in use.", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseServer("server" + std::to_string(n));
    const std::string earlier_copy = CopyOf(RestoreWithoutFaults("earlier" + std::to_string(n)));
    faulty_->FailStatements(c.refused, ProviderFailure(c.message));
    TForm_DealWithDAZ& window = WindowWithCopy("work" + std::to_string(n++));

    EXPECT_EQ(window.RestoreDatabase(), c.restored);

    std::string logged_message = c.message;
    logged_message.pop_back();
    const std::vector<std::string> log = HostLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], RunnerEntry(c.refused, logged_message));
    EXPECT_TRUE(Ran(kOffline));
    EXPECT_TRUE(Ran(kDrop));
    if (c.restored) {
      EXPECT_EQ(log.size(), 1u);
      EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{CopyOf(window)});
      // Dropping an online database deletes its data file, as the server does.
      EXPECT_FALSE(fs::exists(earlier_copy));
    } else {
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1].rfind(kAttachFailed + kNameTaken, 0), 0u) << log[1];
      EXPECT_EQ(VUDidiFiles(), std::vector<std::string>{earlier_copy});
      EXPECT_TRUE(fs::exists(earlier_copy));
    }
    ExpectCleanedUp(window);
  }
}

// An error that is not a provider error passes the runners and the attach's handler unlogged; the
// clean-up still runs, and no statement after it does.
TEST_F(RestoreFaultsTest, ANonProviderErrorInTheStatementBlockLeavesTheStepAfterTheCleanUp) {
  const struct {
    const char* name;
    const std::string& failing;
    bool earlier_kept;  // the VUDidi of an earlier restore is still attached afterwards
  } cases[] = {
      {"catalogue query", kCatalogueQuery, true},
      {"taking VUDIDI offline", kOffline, true},
      {"attach", kAttach, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseServer("server" + std::to_string(n));
    const std::string earlier_copy = CopyOf(RestoreWithoutFaults("earlier" + std::to_string(n)));
    faulty_->FailStatements(c.failing, NonProviderFailure("COM object lost"));
    TForm_DealWithDAZ& window = WindowWithCopy("work" + std::to_string(n++));

    try {
      window.RestoreDatabase();
      ADD_FAILURE() << "the step returned";
    } catch (const rtl::EOleSysError& error) {
      EXPECT_EQ(dynamic_cast<const rtl::EOleException*>(&error), nullptr);
      EXPECT_EQ(Utf8(error.Message()), "COM object lost");
    }

    EXPECT_TRUE(HostLog().empty());
    ASSERT_FALSE(faulty_->Statements().empty());
    EXPECT_NE(faulty_->Statements().back().find(c.failing), std::string::npos)
        << "a statement ran after the failing one: " << faulty_->Statements().back();
    EXPECT_EQ(VUDidiFiles(),
              c.earlier_kept ? std::vector<std::string>{earlier_copy} : std::vector<std::string>{});
    ExpectCleanedUp(window);
  }
}

// The statement block's clean-up runs in its order on every way out: the instance library is
// released before the connection closes, and the bar goes to 100 only after that.
TEST_F(RestoreFaultsTest, TheCleanUpReleasesTheLibraryThenClosesTheConnectionThenFillsTheBar) {
  const struct {
    const char* name;
    ado::testing::RaiseFault attach_fault;  // null: the attach succeeds
    bool raises;
  } cases[] = {
      {"the block's normal end", nullptr, false},
      {"the logged attach failure", ProviderFailure("Unable to open the physical file"), false},
      {"an error that leaves the block", NonProviderFailure("COM object lost"), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseServer("server" + std::to_string(n));
    faulty_->Reset();
    if (c.attach_fault) faulty_->FailStatements(kAttach, c.attach_fault);
    TForm_DealWithDAZ& window = WindowWithCopy("work" + std::to_string(n++));
    int closes = 0;
    bool library_mapped_at_close = true;
    int percent_at_close = -1;
    faulty_->OnSessionClosed([&] {
      ++closes;
      library_mapped_at_close = IsMapped(host_.library);
      percent_at_close = window.Progress_Step->Percent();
    });

    if (c.raises) {
      EXPECT_THROW(window.RestoreDatabase(), rtl::EOleSysError);
    } else {
      EXPECT_EQ(window.RestoreDatabase(), c.attach_fault == nullptr);
    }
    faulty_->OnSessionClosed(nullptr);

    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(library_mapped_at_close) << "the connection closed before the library was released";
    EXPECT_EQ(percent_at_close, 0) << "the bar was filled before the connection closed";
    ExpectCleanedUp(window);
  }
}

}  // namespace
}  // namespace job_test

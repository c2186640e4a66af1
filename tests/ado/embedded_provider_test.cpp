// The components over the embedded server: what a client of the restored database sees.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "ado/adodb.h"
#include "ado/provider.h"
#include "clock_driver.h"
#include "oleaut/oleaut.h"
#include "sqlserver/server.h"
#include "win/clock.h"

namespace ado {
namespace {

namespace fs = std::filesystem;

// Runs the components against the real embedded engine. Each test gets a temporary folder of its
// own, below which it creates the server's folder if it needs one.
class EmbeddedProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), 0);
    // mkdtemp replaces the X's in place, so it needs a writable array, and the final name can be
    // read only after the call.
    char pattern[] = "/tmp/vesk-ado-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    owner_ = new vcl::TComponent(nullptr);
    connection_ = new TADOConnection(owner_);
  }
  void TearDown() override {
    // Restores the real clock even when a test stopped half-way. After that the order matters: the
    // components go first, then the engine they use, and only then the folder with the engine's
    // data.
    win::UseManualClock(false);
    delete owner_;
    sqlserver::ShutdownEngine();
    fs::remove_all(root_);
    CoUninitialize();
  }
  std::u16string ConnectionString(const fs::path& folder, const std::string& extra = "") {
    const std::string text =
        "Provider=EmbeddedSqlServer;Data Source=" + folder.string() + ";Initial Catalog=master" + extra;
    // Widens byte by byte, which is right only for ASCII. The folder names and extras used here
    // keep to that.
    return std::u16string(text.begin(), text.end());
  }

  fs::path root_;
  vcl::TComponent* owner_ = nullptr;
  TADOConnection* connection_ = nullptr;
};

TEST_F(EmbeddedProviderTest, AMissingServerFolderIsAProviderErrorWithoutThePassword) {
  // This folder is never created, and the password is in the string so that the check below has
  // something to find.
  connection_->SetConnectionString(ConnectionString(root_ / "missing", ";User ID=sa;Password=secret"));
  try {
    connection_->SetConnected(true);
    ADD_FAILURE() << "connected";
  } catch (const rtl::EOleException& error) {
    EXPECT_EQ(error.Message().str(),
              "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied");
    EXPECT_EQ(error.Message().str().find("secret"), std::string::npos);
  }
}

TEST_F(EmbeddedProviderTest, RowsComeBackAsAnsiTextAndStatementsOpenAClosedConnection) {
  fs::create_directory(root_ / "server");
  connection_->SetConnectionString(ConnectionString(root_ / "server"));
  auto* command = new TADOCommand(owner_);
  command->SetConnection(connection_);
  auto* query = new TADOQuery(owner_);
  query->SetName("FADOQuery");
  query->SetConnection(connection_);
  command->SetCommandText(u"create table t (code varchar(10), name varchar(10))");
  command->Execute();
  // The 3 goes into a varchar column as a number and is read back below as the text "3".
  command->SetCommandText(u"insert into t values ('A', N'项目'), ('B', NULL), (3, '')");
  command->Execute();

  // The comparison ignores case and trailing blanks, so 'a  ' equals 'A' and that row drops out,
  // leaving B and 3.
  query->SQL().Add("select code, name from t where code <> 'a  '");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 2);
  // NULL and the empty string stay apart: the row B reports null, while the row 3 further down
  // gives an empty text.
  EXPECT_EQ(query->FieldByName("NAME").IsNull(), true);
  EXPECT_EQ(query->FieldByName("code").AsString().str(), "B");
  query->Next();
  EXPECT_EQ(query->FieldByName("code").AsString().str(), "3");
  EXPECT_EQ(query->FieldByName("name").AsString().str(), "");

  query->Close();
  query->SQL().Clear();
  query->SQL().Add("select name from t where code = 'A'");
  query->Open();
  EXPECT_EQ(query->FieldByName("name").AsString().str(), "项目");

  // A failing statement is a provider error with SQL Server's text, full stop cut.
  command->SetCommandText(u"insert into PZ select * from [gl_trn]]x]");
  try {
    command->Execute();
    ADD_FAILURE() << "ran";
  } catch (const rtl::EOleException& error) {
    EXPECT_EQ(error.Message().str(), "Invalid object name 'PZ'");
  }
}

TEST_F(EmbeddedProviderTest, AQueryPastItsDefaultLimitFailsAsTimedOutAndTheConnectionGoesOn) {
  fs::create_directory(root_ / "server");
  connection_->SetConnectionString(ConnectionString(root_ / "server"));
  auto* query = new TADOQuery(owner_);
  query->SetConnection(connection_);
  // The recursion has no end condition, so it is the time limit that has to stop this query.
  query->SQL().Add("with c(n) as (select 1 union all select n + 1 from c) select count(*) from c");
  // With the manual clock the 30 seconds need not pass in real time.
  win::UseManualClock(true);
  std::string message;
  int32_t code = 0;
  const uint64_t passed = vesk::testing::RunWhileClockAdvances(
      [&] {
        // The error is caught within the call and only its text and code are kept, to be checked
        // once the clock driver has returned.
        try {
          query->Open();
        } catch (const rtl::EOleException& error) {
          message = error.Message().str();
          code = error.ErrorCode();
        }
      },
      100);
  EXPECT_EQ(message, "Query timeout expired");
  EXPECT_EQ(code, kDB_E_ABORTLIMITREACHED);
  // The clock moves in steps, so the time passed may exceed 30000 ms a little. Only the lower
  // bound is checked.
  EXPECT_GE(passed, 30000u) << "cancelled before the query's default limit of 30 s";
  EXPECT_FALSE(query->Active());

  auto* command = new TADOCommand(owner_);
  command->SetConnection(connection_);
  // 0 means no time limit, so the manual clock, which is still on, cannot make this command time
  // out.
  command->CommandTimeout = 0;
  command->SetCommandText(u"create table t (x int)");
  command->Execute();
  query->SQL().Clear();
  query->SQL().Add("select count(*) as n from t");
  query->Open();
  // The new table is empty, so the count is 0. Getting a row at all shows that both the connection
  // and the query object work again after the timeout.
  EXPECT_EQ(query->FieldByName("n").AsString().str(), "0");
}

}  // namespace
}  // namespace ado

// OpenQuery and ExecuteSql on a small database, served by the embedded server and, through the
// ODBC driver manager, by the SQLite ODBC driver: the runners behave the same over both, and only
// the provider's words differ.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ado/odbc_provider.h"
#include "plugin_test_support.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/forms.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

// The balance statement of the conversion tables, 614 characters.
const char* const kBalanceStatement =
    "select * into vesk_J4_aidBal From (select ac_code, bf_bala,de_ap00, cr_ap00, null as deptno, null as "
    "proj_code, indivi, null as customno, null as vendorno from gl_indi union select ac_code,bf_bala, "
    "de_ap00, "
    "cr_ap00, null as deptno, proj_code, null as indivi, null as customno, null as vendorno from gl_proj "
    "union "
    "select ac_code, bf_bala, de_ap00, cr_ap00, deptno, null as proj_code, null as indivi, null as customno, "
    "null as vendorno from gl_dept union select ac_code, baln_init, null as de_ap00, null as cr_ap00, null "
    "as "
    "deptno, null as proj_code, null as indivi, null as customno,  compno from ve_total) as temp ";

// Goes through the ANSI code page, the same way the plug-in's own texts travel, before widening to
// UTF-16.
std::u16string U16(const std::string& utf8) { return rtl::AnsiToUtf16(rtl::Ansi(utf8).view()); }

// Writes the data file with SQLite directly, so both providers start from the same tables. The
// ledger holds three rows, on which the row counts in the tests below are based.
void MakeFixtureDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* setup =
      "create table ledger (code varchar(10), amount int);"
      "insert into ledger values ('A', 1), ('B', 2), ('C', 3);"
      // Three of the balance statement's four sources, so that its failure names the fourth.
      "create table gl_indi (ac_code varchar(10), bf_bala int, de_ap00 int, cr_ap00 int, indivi varchar(10));"
      "create table gl_proj (ac_code varchar(10), bf_bala int, de_ap00 int, cr_ap00 int, proj_code "
      "varchar(10));"
      "create table gl_dept (ac_code varchar(10), bf_bala int, de_ap00 int, cr_ap00 int, deptno "
      "varchar(10));";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message belongs to SQLite and must be released by it; it is null when the set-up
  // succeeded, which sqlite3_free accepts.
  sqlite3_free(error);
  sqlite3_close(db);
}

enum class ServedBy { kEmbeddedServer, kSqliteOdbc };
const char* NameOf(ServedBy served) {
  return served == ServedBy::kSqliteOdbc ? "SqliteOdbc" : "EmbeddedServer";
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// enum. Without it a parameter would be printed as raw bytes or a number.
void PrintTo(ServedBy served, std::ostream* out) { *out << NameOf(served); }

// A job window connected to the fixture database: the database "runners" of an embedded server of
// its own, or the data file itself through MSDASQL and the SQLite ODBC driver.
class StatementRunnersTest : public PluginTest, public ::testing::WithParamInterface<ServedBy> {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (GetParam() == ServedBy::kSqliteOdbc) {
      const std::vector<std::string> drivers = ado::InstalledOdbcDrivers();
      if (std::find(drivers.begin(), drivers.end(), "SQLite3") == drivers.end()) {
        // A skip during set-up also skips the test body, but TearDown still runs, with window_
        // still null; resetting a null pointer does nothing.
        GTEST_SKIP() << "the ODBC driver SQLite3 is not installed (scripts/install-deps.sh installs it)";
      }
    }
    const fs::path data_file = scratch_.path() / "runners.mdf";
    MakeFixtureDatabase(data_file);
    window_ = std::make_unique<TForm_DealWithDAZ>(vcl::Application);
    // The layout leaves the timer enabled. It is stopped so that its handler cannot start in the
    // middle of a test that uses the window only for its runners.
    window_->StartTimer->SetEnabled(false);
    if (GetParam() == ServedBy::kSqliteOdbc) {
      Connect("Provider=MSDASQL;Driver=SQLite3;Database=" + data_file.string());
    } else {
      const fs::path server = scratch_.path() / "server";
      fs::create_directory(server);
      // The data file is not yet known to the new server, so the first connection goes to master,
      // from where sp_attach_db can attach it under the name "runners".
      Connect("Provider=EmbeddedSqlServer;Data Source=" + server.string() + ";Initial Catalog=master");
      window_->FQuery->SetCommandText(
          U16("exec sp_attach_db @dbname = N'runners', @filename1 = N'" + data_file.string() + "'"));
      window_->FQuery->Execute();
      // Closed so that the connection can be opened again with "runners" as its catalog; the tests
      // name their tables without a database prefix.
      window_->FTargetConnection->SetConnected(false);
      Connect("Provider=EmbeddedSqlServer;Data Source=" + server.string() + ";Initial Catalog=runners");
    }
    // Drops whatever connecting and attaching logged, because the tests compare the log's whole
    // content.
    ClearHostLog();
  }
  void TearDown() override {
    window_.reset();
    PluginTest::TearDown();
  }

  void Connect(const std::string& connection_string) {
    window_->FTargetConnection->SetConnectionString(U16(connection_string));
    window_->FTargetConnection->SetConnected(true);
  }
  // Counts through OpenQuery, so it replaces the rows that FADOQuery held before and leaves it
  // open on this table.
  int Rows(const std::string& table) {
    EXPECT_TRUE(window_->OpenQuery(rtl::Ansi("select * from " + table)));
    return window_->FADOQuery->RecordCount();
  }

  // Declared before the window and therefore destroyed after it, so the folder with the data file
  // outlasts the connection to it.
  ScratchFolder scratch_;
  std::unique_ptr<TForm_DealWithDAZ> window_;
};

enum class Runner { kOpenQuery, kExecuteSql };

// One statement and what must follow from it. A runner ends in one of three ways: true; false with
// the provider's message in the host log; or an error that reaches the caller with nothing logged.
struct RunnerCase {
  const char* label;
  Runner runner;
  std::string statement;
  // Exactly one of: the result, or the message of the error that passes the runner.
  std::optional<bool> result;
  std::string passing_error;
  // The provider's message logged after "SQL=" + statement + "不能执行", in the embedded server's
  // words and in the SQLite ODBC driver's; empty: nothing logged.
  std::string provider_message;
  // Defaults to the member above, so a row that gives a single message expects it from both
  // providers. Rows where the providers word it differently give both.
  std::string odbc_message = provider_message;
};

// Runs all cases on one window in order, so each one also shows that the case before it left the
// runners usable.
TEST_P(StatementRunnersTest, OutcomesOfEachRunner) {
  // The balance statement fails for different reasons: the embedded server accepts "select ...
  // into" and stops at the missing ve_total, while SQLite already rejects the syntax at "into".
  const RunnerCase cases[] = {
      {"provider error in ExecuteSql", Runner::kExecuteSql, "insert into ledger select * from missing_table",
       false, "", "Invalid object name 'missing_table'", "no such table: missing_table (1)"},
      {"provider error in OpenQuery", Runner::kOpenQuery, "select * from missing_table", false, "",
       "Invalid object name 'missing_table'", "no such table: missing_table (1)"},
      {"the long balance statement, logged whole", Runner::kExecuteSql, kBalanceStatement, false, "",
       "Invalid object name 've_total'", "near \"into\": syntax error (1)"},
      {"rows given to ExecuteSql", Runner::kExecuteSql, "select * from ledger", true, "", ""},
      {"a select without rows", Runner::kOpenQuery, "select * from ledger where code = 'none'", true, "", ""},
      {"no result set given to OpenQuery", Runner::kOpenQuery, "create table made_by_open (x int)",
       std::nullopt, "FADOQuery: CommandText does not return a result set", ""},
      {"an empty statement given to ExecuteSql", Runner::kExecuteSql, "", std::nullopt,
       "FQuery: Missing CommandText property", ""},
      // Not refused by the runner: a bare line break goes to the server, which returns no rows.
      {"an empty statement given to OpenQuery", Runner::kOpenQuery, "", std::nullopt,
       "FADOQuery: CommandText does not return a result set", ""},
  };
  // Guards the statement's split literals: a space or piece lost while editing them would change
  // the length that the case for whole logging relies on.
  ASSERT_EQ(std::string(kBalanceStatement).size(), 614u);
  for (const RunnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    ClearHostLog();
    const AnsiString statement = rtl::Ansi(c.statement);
    // Deferred in a lambda so that the same call can be made either plainly or inside the try
    // block.
    auto run = [&] {
      return c.runner == Runner::kOpenQuery ? window_->OpenQuery(statement) : window_->ExecuteSql(statement);
    };
    if (c.result.has_value()) {
      EXPECT_EQ(run(), *c.result);
    } else {
      try {
        run();
        ADD_FAILURE() << "no error passed the runner";
      } catch (const rtl::EDatabaseError& error) {
        EXPECT_EQ(Utf8(error.Message()), c.passing_error);
      }
    }
    const std::string& message = GetParam() == ServedBy::kSqliteOdbc ? c.odbc_message : c.provider_message;
    // For a select on missing_table the embedded server's entry is "SQL=select * from
    // missing_table不能执行Invalid object name 'missing_table'". An empty message means an empty log,
    // so a stray entry fails the case too.
    const std::vector<std::string> expected_log =
        message.empty() ? std::vector<std::string>{}
                        : std::vector<std::string>{"SQL=" + c.statement + "不能执行" + message};
    EXPECT_EQ(HostLog(), expected_log);
    if (c.runner == Runner::kOpenQuery) {
      // Where an error passes the runner there is no result, and the query must be closed just as
      // after false.
      EXPECT_EQ(window_->FADOQuery->Active(), c.result.value_or(false));
      // The SQL property is a list of lines whose text ends each line with a line break, so even
      // the empty statement reads back as "\r\n".
      EXPECT_EQ(Utf8(window_->FADOQuery->SQL().Text()), c.statement + "\r\n");
      if (window_->FADOQuery->Active()) {
        // Holds because the one case that OpenQuery opens successfully selects no rows.
        EXPECT_TRUE(window_->FADOQuery->IsEmpty());
      }
    }
  }
  // The statement that OpenQuery refused to read from still ran on the server.
  EXPECT_EQ(Rows("made_by_open"), 0);
}

// The ledger grows from 3 to 4 rows and the log holds one entry, since the successful insert and
// the count add none.
TEST_P(StatementRunnersTest, AFailedStatementDoesNotStopTheNextOne) {
  EXPECT_FALSE(window_->ExecuteSql("insert into ledger select * from missing_table"));
  EXPECT_TRUE(window_->ExecuteSql("insert into ledger values ('D', 4)"));
  EXPECT_EQ(Rows("ledger"), 4);
  EXPECT_EQ(HostLog().size(), 1u);
}

// A failed OpenQuery does not fall back to the earlier result: the three rows are gone and the
// query is closed, so counting them raises an error.
TEST_P(StatementRunnersTest, AFailedOpenQueryReleasesThePreviousRows) {
  ASSERT_TRUE(window_->OpenQuery("select * from ledger"));
  ASSERT_EQ(window_->FADOQuery->RecordCount(), 3);

  EXPECT_FALSE(window_->OpenQuery("select * from missing_table"));

  EXPECT_FALSE(window_->FADOQuery->Active());
  EXPECT_TRUE(window_->FADOQuery->IsEmpty());
  try {
    window_->FADOQuery->RecordCount();
    ADD_FAILURE() << "a closed query counted rows";
  } catch (const rtl::EDatabaseError& error) {
    EXPECT_EQ(error.Message().str(), "FADOQuery: Cannot perform this operation on a closed dataset");
  }
}

// ExecuteSql runs on FQuery over the same connection while FADOQuery is still being walked. The
// walk sees just its original rows: if the inserted 'Z' rows showed up, each step would add
// another and the loop would not end. Three steps insert three rows, hence 3 + 3 = 6 afterwards.
TEST_P(StatementRunnersTest, ExecuteSqlLeavesTheRowsBeingWalkedReadable) {
  ASSERT_TRUE(window_->OpenQuery("select code from ledger order by code"));
  std::string walked;
  while (!window_->FADOQuery->Eof()) {
    // The column was selected as "code"; looking it up as "CODE" also checks that field names
    // ignore case.
    walked += window_->FADOQuery->FieldByName("CODE").AsString().str();
    EXPECT_TRUE(window_->ExecuteSql("insert into ledger values ('Z', 9)"));
    window_->FADOQuery->Next();
  }
  EXPECT_EQ(walked, "ABC");
  EXPECT_EQ(Rows("ledger"), 6);
}

TEST_P(StatementRunnersTest, ChineseTextsAndNullsGoInAndComeBack) {
  // The source literals are UTF-8 while the runners take ANSI text, so statements with Chinese
  // characters are converted first; pure ASCII ones can be passed as they are.
  EXPECT_TRUE(window_->ExecuteSql(rtl::Ansi("insert into ledger values ('项目', NULL)")));
  ASSERT_TRUE(window_->OpenQuery(rtl::Ansi("select code, amount from ledger where code = '项目'")));
  ASSERT_EQ(window_->FADOQuery->RecordCount(), 1);
  EXPECT_EQ(Utf8(window_->FADOQuery->FieldByName("Code").AsString()), "项目");
  EXPECT_TRUE(window_->FADOQuery->FieldByName("amount").IsNull());
  EXPECT_FALSE(window_->FADOQuery->FieldByName("code").IsNull());
}

// Runs each test once per provider. GoogleTest puts the returned text into the test's name, so it
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Providers, StatementRunnersTest,
                         ::testing::Values(ServedBy::kEmbeddedServer, ServedBy::kSqliteOdbc),
                         [](const ::testing::TestParamInfo<ServedBy>& served) {
                           return NameOf(served.param);
                         });

}  // namespace
}  // namespace plugin_test

// The conversion tables, built on generated accounting databases that a real restore attached and
// checked by reading the working copy back with SQLite, against what SQLite itself makes of the
// same source rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "MorlintDLL.h"
#include "rtl/codepage.h"
#include "test_locale.h"
#include "win/module.h"
#include "window_fixtures.h"

namespace job_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kVoucherColumns[] = {"id",        "tr_date",   "tr_cr",    "tr_de",
                                           "ac_code",   "tr_note",   "tr_dept",  "tr_proj",
                                           "tr_indivi", "tr_custom", "tr_vendor"};

// The union of the balance tables as SQLite computes it on the source.
constexpr const char* kBalanceUnion =
    "select ac_code, bf_bala, de_ap00, cr_ap00, null, null, indivi, null, null from gl_indi union "
    "select ac_code, bf_bala, de_ap00, cr_ap00, null, proj_code, null, null, null from gl_proj union "
    "select ac_code, bf_bala, de_ap00, cr_ap00, deptno, null, null, null, null from gl_dept union "
    "select ac_code, baln_init, null, null, null, null, null, null, compno from ve_total";

Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Rows of PZ the source's voucher tables give: every user table named gl_trn... but the template
// and the balance table, all rows.
int64_t ListedVoucherRows(const DataFile& source, const std::string& except = "") {
  int64_t rows = 0;
  for (const auto& table :
       source.Rows("select name from sqlite_master where type='table' and substr(name,1,6)="
                   "'gl_trn' and name not in ('gl_trntm','gl_trnbala')")) {
    if (table[0] != except) rows += source.Count("select count(*) from \"" + table[0] + "\"");
  }
  return rows;
}

int64_t FilteredVoucherRows(const DataFile& source, int first = 0) {
  int64_t rows = 0;
  for (int k = first; k <= 15; ++k) {
    char table[32];
    std::snprintf(table, sizeof(table), "gl_trn%02d", k);
    if (source.HasTable(table)) {
      rows +=
          source.Count(std::string("select count(*) from ") + table + " where id is not null and id <> ''");
    }
  }
  return rows;
}

Rows ExpectedItems(const DataFile& source) {
  Rows rows;
  auto add = [&](const char* label, const char* table, const char* code, const char* name, const char* vou,
                 const char* bal, const char* filter_column) {
    if (!source.HasTable(table)) return;
    for (auto row : source.Rows(std::string("select ") + code + ", " + name + " from " + table + " where " +
                                code + " is not null and " + filter_column + " <> ''")) {
      rows.push_back({label, row[0], row[1], "", vou, bal});
    }
  };
  add("项目", "fg_item", "proj_code", "proj_name", "tr_proj", "proj_code", "proj_name");
  add("部门", "dept", "deptno", "deptname", "tr_dept", "deptno", "deptno");
  add("个人", "employee", "empno", "lastname", "tr_indivi", "indivi", "empno");
  add("客户", "customfile", "compno", "compname", "tr_custom", "customno", "compno");
  add("供应商", "supplyfile", "compno", "compname", "tr_vendor", "vendorno", "compno");
  return Sorted(rows);
}

class TablesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(server_);
    win::SetExecutablePathForTesting(host_.program.string());
    SetInstanceSettings(ServerConnection(server_), std::nullopt);
  }

  // Restores a sample shaped by `shape` (SQL run on it) in a work folder of its own, then builds
  // the tables; the log holds only what the tables wrote.
  bool Run(const std::string& shape, sample_db::Options options = {.voucher_rows = 320, .item_rows = 12}) {
    const fs::path folder = scratch_.path() / ("job" + std::to_string(runs_++));
    source_ = folder / "source.db";
    fs::create_directories(folder);
    sample_db::Write(source_.string(), options);
    if (!shape.empty()) ExecOnFile(source_, shape);
    window_ = &NewWindow();
    PlaceWorkingCopy(*window_, source_, folder);
    EXPECT_TRUE(window_->RestoreDatabase());
    MorlintClearLog();
    return window_->PrepareConversionTables();
  }
  // Builds the tables once more, on a new window, over the database already restored.
  bool RunAgain() {
    TForm_DealWithDAZ& again = NewWindow();
    again.FTempFile = window_->FTempFile;
    MorlintClearLog();
    return again.PrepareConversionTables();
  }
  fs::path WorkingCopy() const { return rtl::AnsiToUtf8(window_->FTempFile.view()); }

  const fs::path server_ = scratch_.path() / "server";
  const HostInstallation host_{scratch_.path() / "host", Vandrel::kBoth};
  fs::path source_;
  TForm_DealWithDAZ* window_ = nullptr;
  int runs_ = 0;
};

TEST_F(TablesTest, BuildsTheVoucherAndAuxiliaryTablesFromTheSample) {
  ASSERT_TRUE(Run(""));
  EXPECT_TRUE(HostLog().empty()) << HostLog().front();
  const DataFile result(WorkingCopy());
  const DataFile source(source_);

  // PZ: every row of every listed table, among them gl_trnadj's, and none of gl_trntm's.
  EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source));
  EXPECT_EQ(result.Count("select count(*) from pz where id like 'V90%'"),
            source.Count("select count(*) from gl_trnadj where id like 'V90%'"));
  EXPECT_EQ(result.Count("select count(*) from pz where id like 'V91%'"), 0);
  EXPECT_GT(result.Count("select count(*) from pz where id is null or id = ''"), 0) << "PZ filters nothing";

  // vesk_J4_aidVou: the eleven columns of the filtered rows of gl_trn00 to gl_trn15 only.
  EXPECT_EQ(result.Columns("vesk_J4_aidVou"),
            std::vector<std::string>(std::begin(kVoucherColumns), std::end(kVoucherColumns)));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), FilteredVoucherRows(source));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou where id is null or id = '' or id like 'V90%'"),
            0);

  // vesk_J4_aidInfo: the five kinds with their labels, filters and column names.
  EXPECT_EQ(Sorted(result.Rows("select * from vesk_J4_aidInfo")), ExpectedItems(source));

  // vesk_J4_aidBal: the union, duplicates merged, ve_total's compno in vendorno, customno empty.
  EXPECT_EQ(result.Columns("vesk_J4_aidBal"),
            (std::vector<std::string>{"ac_code", "bf_bala", "de_ap00", "cr_ap00", "deptno", "proj_code",
                                      "indivi", "customno", "vendorno"}));
  const Rows balances = Sorted(result.Rows("select * from vesk_J4_aidBal"));
  EXPECT_EQ(balances, Sorted(source.Rows(kBalanceUnion)));
  EXPECT_LT(balances.size(),
            static_cast<size_t>(source.Count("select (select count(*) from gl_indi) + (select "
                                             "count(*) from gl_proj) + (select count(*) from "
                                             "gl_dept) + (select count(*) from ve_total)")));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidBal where customno is not null"), 0);
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidBal where vendorno like 'C%'"),
            source.Count("select count(distinct compno) from ve_total"));
}

// Each row shapes the sample, then states the tables' rows and the failed statements logged.
TEST_F(TablesTest, VoucherTableEdgeCases) {
  struct Case {
    const char* name;
    std::string shape;
    std::function<void(const DataFile& result, const DataFile& source)> check;
    std::vector<std::string> logged;  // a fragment of each log entry, in order
  };
  std::string drop_all;
  std::string drop_later;
  std::vector<std::string> failed_vou_inserts;
  for (int k = 0; k <= 15; ++k) {
    char name[32];
    std::snprintf(name, sizeof(name), "gl_trn%02d", k);
    drop_all += std::string("drop table ") + name + ";";
    if (k > 0) {
      drop_later += std::string("drop table ") + name + ";";
      failed_vou_inserts.push_back(std::string("From ") + name +
                                   " where id is not null and id <> ''不能执行");
    }
  }
  std::vector<std::string> failed_vou = {"SQL=select * into vesk_J4_aidVou"};
  failed_vou.insert(failed_vou.end(), failed_vou_inserts.begin(), failed_vou_inserts.end());

  const Case cases[] = {
      {"no voucher table but the template and balance tables", drop_all + "drop table gl_trnadj;",
       [](const DataFile& result, const DataFile&) {
         EXPECT_FALSE(result.HasTable("pz"));
         EXPECT_FALSE(result.HasTable("vesk_J4_aidVou"));
         EXPECT_TRUE(result.HasTable("vesk_J4_aidInfo"));
         EXPECT_TRUE(result.HasTable("vesk_J4_aidBal"));
       },
       failed_vou},
      {"exactly one voucher table", drop_later + "drop table gl_trnadj;",
       [](const DataFile& result, const DataFile& source) {
         EXPECT_EQ(result.Count("select count(*) from pz"), source.Count("select count(*) from gl_trn00"));
         EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), FilteredVoucherRows(source));
       },
       failed_vou_inserts},
      {"a name holding a closing bracket",
       "create table \"gl_trn]x\" as select * from gl_trn03;",
       [](const DataFile& result, const DataFile& source) {
         EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source));
         EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), FilteredVoucherRows(source));
       },
       {}},
      {"a table of another layout",
       "create table gl_trnodd (a, b); insert into gl_trnodd values (1, 2);",
       [](const DataFile& result, const DataFile& source) {
         EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source, "gl_trnodd"));
       },
       {"SQL=insert into PZ select * from [gl_trnodd]不能执行"}},
      {"gl_trn07 missing",
       "drop table gl_trn07;",
       [](const DataFile& result, const DataFile& source) {
         EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), FilteredVoucherRows(source));
         EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou where id like 'V08%'"),
                   source.Count("select count(*) from gl_trn08 where id <> ''"));
       },
       {"From gl_trn07 where id is not null and id <> ''不能执行"}},
      {"gl_trn00 missing", "drop table gl_trn00;",
       [](const DataFile& result, const DataFile& source) {
         EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source));
         EXPECT_FALSE(result.HasTable("vesk_J4_aidVou"));
       },
       failed_vou},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Run(c.shape));
    const std::vector<std::string> log = HostLog();
    ASSERT_EQ(log.size(), c.logged.size()) << (log.empty() ? "" : log.front());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].find(c.logged[i]), std::string::npos) << log[i];
    c.check(DataFile(WorkingCopy()), DataFile(source_));
  }
}

// Under GBK, 癩 is the bytes B0 5D: its trail byte is the code of ']' but no bracket, and must not
// be doubled; a real ']' beside it still is. Every such table reaches PZ, and nothing is logged.
TEST_F(TablesTest, NamesOfTheGbkCodePageAreQuotedByCharacters) {
  VESK_USE_LOCALE(locale, "zh_CN.GBK");
  ASSERT_EQ(rtl::Ansi("癩").str(), "\xB0\x5D");
  ASSERT_TRUE(
      Run("create table \"gl_trn癩\" as select * from gl_trn03;"
          "create table \"gl_trn]y\" as select * from gl_trn04;"
          "create table \"gl_trn癩]癩\" as select * from gl_trn05;"));
  EXPECT_TRUE(HostLog().empty()) << HostLog().front();
  const DataFile result(WorkingCopy());
  const DataFile source(source_);
  EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source));
  EXPECT_EQ(result.Count("select count(*) from pz where id like 'V03%'"),
            2 * source.Count("select count(*) from gl_trn03 where id like 'V03%'"));
  EXPECT_EQ(result.Count("select count(*) from pz where id like 'V05%'"),
            2 * source.Count("select count(*) from gl_trn05 where id like 'V05%'"));
}

TEST_F(TablesTest, AMissingSourceFailsOnlyItsOwnStatement) {
  EXPECT_TRUE(Run("drop table dept;"));
  std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("from dept Where deptno is not null and deptno <>''不能执行"), std::string::npos)
      << log[0];
  EXPECT_EQ(Sorted(DataFile(WorkingCopy()).Rows("select * from vesk_J4_aidInfo")),
            ExpectedItems(DataFile(source_)));

  EXPECT_TRUE(Run("drop table ve_total;"));
  log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("compno from ve_total) as temp 不能执行"), std::string::npos) << log[0];
  EXPECT_FALSE(DataFile(WorkingCopy()).HasTable("vesk_J4_aidBal"));
}

TEST_F(TablesTest, EmptySourcesGiveEmptyTables) {
  EXPECT_TRUE(Run("", {.voucher_rows = 0, .item_rows = 0}));
  EXPECT_TRUE(HostLog().empty()) << HostLog().front();
  const DataFile result(WorkingCopy());
  for (const char* table : {"vesk_J4_aidInfo", "vesk_J4_aidVou"}) {
    EXPECT_EQ(result.Count(std::string("select count(*) from ") + table), 0) << table;
  }
  // The sample keeps gl_trnadj's one row, gl_trntm's and the shared balance rows even when empty.
  EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(DataFile(source_)));
}

TEST_F(TablesTest, TablesAlreadyThereGetTheRowsOfTheAppendingStatementsOnly) {
  ASSERT_TRUE(Run(""));
  const DataFile source(source_);
  int64_t pz = 0, vou = 0, info = 0;
  Rows balances;
  {
    const DataFile first(WorkingCopy());
    pz = first.Count("select count(*) from pz");
    vou = first.Count("select count(*) from vesk_J4_aidVou");
    info = first.Count("select count(*) from vesk_J4_aidInfo");
    balances = Sorted(first.Rows("select * from vesk_J4_aidBal"));
  }

  EXPECT_TRUE(RunAgain());

  const std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 4u);
  for (const char* table : {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"}) {
    const std::string wanted = std::string("There is already an object named '") + table + "'";
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.find(wanted) != e.npos; }),
        1)
        << wanted;
  }
  const DataFile result(WorkingCopy());
  const std::string first_listed = source.Rows(
      "select name from sqlite_master where type='table' and substr(name,1,6)='gl_trn' and name not in "
      "('gl_trntm','gl_trnbala')")[0][0];
  EXPECT_EQ(result.Count("select count(*) from pz"), pz + ListedVoucherRows(source, first_listed));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), vou + FilteredVoucherRows(source, 1));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidInfo"), 2 * info);
  EXPECT_EQ(Sorted(result.Rows("select * from vesk_J4_aidBal")), balances);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A balance row as a SQL Server's plain union compares it: accounts as int (the union's type, as
// ve_total's accounts are int), amounts as numbers, codes without letter case and trailing blanks.
std::vector<std::string> UnionKey(const std::vector<std::string>& row) {
  std::vector<std::string> key;
  for (size_t i = 0; i < row.size(); ++i) {
    std::string cell = row[i];
    if (cell == "<null>") {
    } else if (i == 0) {
      cell = std::to_string(std::stoll(cell));
    } else if (i <= 3) {
      char text[64];
      std::snprintf(text, sizeof text, "%.4f", std::stod(cell));
      cell = text;
    } else {
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      cell = Lower(cell);
    }
    key.push_back(cell);
  }
  return key;
}

// The typed sample, with the tables and failures a SQL Server gives it: values convert into the
// columns of gl_trn00 (PZ and vesk_J4_aidVou) or fail the statement whole, `id <> ''` leaves id 0 out
// of int ids and fails on numeric ids, the balance union takes int accounts and merges codes that
// differ in letter case and trailing blanks.
TEST_F(TablesTest, TypedDataGivesSqlServersTablesAndFailures) {
  ASSERT_TRUE(Run("", {.voucher_rows = 320, .item_rows = 12, .typed = true}));
  const std::vector<std::string> log = HostLog();
  // The data-access layer hands the server's messages on without their closing period.
  const std::string truncated = "String or binary data would be truncated";
  const std::string not_numeric = "Error converting data type varchar to numeric";
  const std::string not_int =
      "Conversion failed when converting the varchar value 'X500002' to data type int";
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"insert into PZ select * from [gl_trn02]不能执行", truncated},
      {"insert into PZ select * from [gl_trn05]不能执行", not_int},
      {"from employee Where empno is not null and empno <>''不能执行", not_numeric},
      {"from supplyfile Where compno is not null and compno <>''不能执行", truncated},
      {"From gl_trn02 where id is not null and id <> ''不能执行", truncated},
      {"From gl_trn03 where id is not null and id <> ''不能执行", not_numeric},
      {"From gl_trn05 where id is not null and id <> ''不能执行", not_int},
  };
  ASSERT_EQ(log.size(), failures.size()) << (log.empty() ? "" : log.front());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_NE(log[i].find(failures[i].first + failures[i].second), std::string::npos) << log[i];
  }

  const DataFile result(WorkingCopy());
  const DataFile source(source_);
  auto types = [&](const char* table) {
    std::vector<std::string> declared;
    for (const auto& row : result.Rows(std::string("select type from pragma_table_info('") + table + "')"))
      declared.push_back(Lower(row[0]));  // SQLite writes the names it knows itself (INT) in capitals
    return declared;
  };
  const std::vector<std::string> voucher_types = {
      "int",         "datetime",    "numeric(18,2)", "numeric(18,2)", "varchar(20)", "varchar(100)",
      "varchar(20)", "varchar(20)", "varchar(20)",   "varchar(20)",   "varchar(20)"};
  EXPECT_EQ(types("pz"), voucher_types);
  EXPECT_EQ(types("vesk_J4_aidVou"), voucher_types);
  EXPECT_EQ(types("vesk_J4_aidBal"),
            (std::vector<std::string>{"int", "numeric(20,4)", "numeric(18,2)", "numeric(18,2)", "varchar(20)",
                                      "varchar(20)", "varchar(20)", "int", "varchar(20)"}));

  // PZ: every listed table but the two whose rows do not fit; gl_trn04's empty id is 0 there.
  EXPECT_EQ(result.Count("select count(*) from pz"), ListedVoucherRows(source) -
                                                         source.Count("select count(*) from gl_trn02") -
                                                         source.Count("select count(*) from gl_trn05"));
  EXPECT_EQ(
      result.Count("select count(*) from pz where id = 0"),
      source.Count("select (select count(*) from gl_trn00 where id = 0) + (select count(*) from gl_trn04 "
                   "where id = '')"));
  EXPECT_EQ(result.Count("select count(*) from pz where typeof(id) <> 'integer' and id is not null"), 0);

  // vesk_J4_aidVou: int ids without 0, gl_trn04's text ids without the empty one.
  int64_t vouchers = 0;
  for (int k : {0, 1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    char table[32];
    std::snprintf(table, sizeof table, "gl_trn%02d", k);
    vouchers += source.Count(std::string("select count(*) from ") + table +
                             " where id is not null and id <> " + (k == 4 ? "''" : "0"));
  }
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou"), vouchers);
  // gl_trn04's text dates arrive as datetimes.
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidVou where id / 100000 = 4 and tr_date like "
                         "'____-__-__ 00:00:00.000'"),
            source.Count("select count(*) from gl_trn04 where id <> ''"));

  // vesk_J4_aidInfo: projects, departments but code 0, customers; employees and suppliers failed.
  EXPECT_EQ(
      Sorted(result.Rows("select AidType, AidCode from vesk_J4_aidInfo where AidType = '部门'")),
      Sorted(source.Rows("select '部门', cast(deptno as text) from dept where deptno is not null and deptno "
                         "<> 0")));
  EXPECT_EQ(result.Count("select count(*) from vesk_J4_aidInfo where AidType in ('个人', '供应商')"), 0);
  EXPECT_EQ(
      result.Count("select count(*) from vesk_J4_aidInfo"),
      source.Count("select (select count(*) from fg_item where proj_code is not null and proj_name <> '') + "
                   "(select count(*) from dept where deptno is not null and deptno <> 0) + (select "
                   "count(*) from customfile where compno is not null and compno <> '')"));

  // vesk_J4_aidBal: one row for each row of the union under the collation.
  std::set<std::vector<std::string>> expected;
  for (const auto& row : source.Rows(kBalanceUnion)) expected.insert(UnionKey(row));
  std::set<std::vector<std::string>> built;
  const Rows balances = result.Rows("select * from vesk_J4_aidBal");
  for (const auto& row : balances) built.insert(UnionKey(row));
  EXPECT_EQ(built, expected);
  EXPECT_EQ(balances.size(), expected.size());
  EXPECT_LT(expected.size(), source.Rows(kBalanceUnion).size()) << "the sample holds rows to merge";
}

TEST_F(TablesTest, WithoutTheRestoredDatabaseLogsTheConnectionFailureAndRunsNothing) {
  SqlConnectionString() = rtl::Ansi(ServerConnection(server_));
  TForm_DealWithDAZ& window = NewWindow();

  EXPECT_FALSE(window.PrepareConversionTables());

  const std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  const std::string prefix = "无法连接到数据库！异常信息：";
  EXPECT_EQ(log[0].rfind(prefix, 0), 0u) << log[0];
  EXPECT_GT(log[0].size(), prefix.size());
  EXPECT_FALSE(window.FTargetConnection->Connected());
  EXPECT_FALSE(window.FADOQuery->Active());
  EXPECT_EQ(Utf8(SqlConnectionString()), ServerConnection(server_));
}

}  // namespace
}  // namespace job_test

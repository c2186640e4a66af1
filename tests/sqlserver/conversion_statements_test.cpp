// The statements that build the conversion tables, on the attached accounting database.
#include <fstream>

#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

// Only the exact names gl_trntm and gl_trnbala are left out; other user tables whose first six
// characters are gl_trn pass, whatever follows. The statement has no ORDER BY.
constexpr const char* kListing =
    "select name from (SELECT name FROM sysobjects WHERE (OBJECTPROPERTY(id, N'IsUserTable') = 1) ) a where "
    "left(name,6)='gl_trn' and ltrim(name)<>'gl_trntm' and ltrim(name)<>'gl_trnbala'";
// This has to run before kProjects and kDepartments, which insert into the table it creates.
constexpr const char* kAidInfo =
    "Create Table vesk_J4_aidInfo(AidType varchar(250),AidCode varchar(250),AidName varchar(250),AidDec "
    "varchar(250),AidVouSourceFiledName varchar(250),AidBalSourceFiledName varchar(250))";
// The last two columns take literals, the names of the source columns, so each row says where its
// code is found. A row needs both a code that is not NULL and a name that is not blank.
constexpr const char* kProjects =
    "insert into vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select "
    "'项目' as AidType,proj_code as AidCode,proj_name as AidName,'' as AidDec,'tr_proj' as "
    "AidVouSourceFiledName, "
    "'proj_code' as  AidBalSourceFiledName  from fg_item Where proj_code is not null and proj_name <>''";
// Unlike kProjects, the blank test here is on the code and not on the name, so a department with a
// code but an empty name would still be copied.
constexpr const char* kDepartments =
    "insert into vesk_J4_aidInfo(AidType,AidCode,AidName,AidDec,AidVouSourceFiledName,AidBalSourceFiledName) "
    "select "
    "'部门' as AidType,deptno as AidCode,deptname as AidName,'' as AidDec,'tr_dept' as "
    "AidVouSourceFiledName, "
    "'deptno' as  AidBalSourceFiledName  from dept Where deptno is not null and deptno <>''";
// SELECT INTO creates vesk_J4_aidVou, so this runs once and before kVouchersOf01; a second run
// would fail because the table exists.
constexpr const char* kVouchers =
    "select * into vesk_J4_aidVou From (select id, tr_date, tr_cr, tr_de, ac_code, tr_note, tr_dept, "
    "tr_proj, "
    "tr_indivi, tr_custom, tr_vendor From gl_trn00 where id is not null and id <> '') as temp";
// There is no column list, so values go in by position. The eleven columns must stay in the order
// kVouchers selects them.
constexpr const char* kVouchersOf01 =
    "insert into vesk_J4_aidVou select id, tr_date, tr_cr, tr_de, ac_code, tr_note, tr_dept, tr_proj, "
    "tr_indivi, "
    "tr_custom, tr_vendor From gl_trn01 where id is not null and id <> ''";
// Each of the four branches fills one of indivi, proj_code, deptno and vendorno and gives NULL for
// the others; customno is NULL in all four. UNION matches columns by position and takes names from
// the first branch, so baln_init of ve_total lands in bf_bala and its compno in vendorno.
constexpr const char* kBalances =
    "select * into vesk_J4_aidBal From (select ac_code, bf_bala,de_ap00, cr_ap00, null as deptno, null as "
    "proj_code, "
    "indivi, null as customno, null as vendorno from gl_indi union select ac_code,bf_bala, de_ap00, cr_ap00, "
    "null as "
    "deptno, proj_code, null as indivi, null as customno, null as vendorno from gl_proj union select "
    "ac_code, "
    "bf_bala, de_ap00, cr_ap00, deptno, null as proj_code, null as indivi, null as customno, null as "
    "vendorno from "
    "gl_dept union select ac_code, baln_init, null as de_ap00, null as cr_ap00, null as deptno, null as "
    "proj_code, "
    "null as indivi, null as customno,  compno from ve_total) as temp ";

class ConversionStatementsTest : public ServerTest {
 protected:
  void SetUp() override {
    // The base set-up makes the data file, so it has to come before the attach. The attaching
    // connection is a temporary that closes with the statement; each test opens its own.
    ServerTest::SetUp();
    Attach(*Connect(), "VUDidi", data_file_);
  }
};

TEST_F(ConversionStatementsTest, ListingNamesTheVoucherTablesButTheTemplateAndBalanceOnes) {
  // GL_TRN02 must match despite its capitals, gl_trnX shows that the ending need not be digits,
  // and the view has a fitting name but is not a user table.
  RunSqlite(data_file_,
            "CREATE TABLE \"GL_TRN02\" (x); CREATE TABLE gl_trnX (x); CREATE VIEW gl_trnview AS SELECT 1");
  auto db = Connect("vudidi");
  EXPECT_EQ(Rows(*db, kListing), (std::vector<std::string>{"gl_trn00", "gl_trn01", "GL_TRN02", "gl_trnX"}));
}

TEST_F(ConversionStatementsTest, VoucherTablePzIsCreatedFromTheFirstAndAppendedFromTheOthers) {
  // The bracket in the table name tests quoting: inside [ ] a closing bracket is written twice, so
  // [gl_trn]]x] means gl_trn]x.
  RunSqlite(data_file_, "CREATE TABLE \"gl_trn]x\" AS SELECT * FROM gl_trn01; CREATE TABLE gl_trn99 (a, b)");
  auto db = Connect("vudidi");
  db->Execute("select * into pz from [gl_trn00]");
  db->Execute("insert into PZ select * from [gl_trn01]");
  db->Execute("insert into PZ select * from [gl_trn]]x]");
  // Two rows come from gl_trn00, its NULL id included because nothing filters here, and one each
  // from gl_trn01 and its copy: 2 + 1 + 1 = 4.
  EXPECT_EQ(Rows(*db, "select count(*) from pz"), std::vector<std::string>{"4"});
  // gl_trn99 has two columns where pz has eleven, and without a column list the counts must agree.
  EXPECT_STREQ(FailureOf(*db, "insert into PZ select * from [gl_trn99]").what(),
               "Column name or number of supplied values does not match table definition.");
  EXPECT_STREQ(FailureOf(*db, "insert into PZ select * from [gl_trn05]").what(),
               "Invalid object name 'gl_trn05'.");
  EXPECT_STREQ(FailureOf(*db, "select * into pz from [gl_trn00]").what(),
               "There is already an object named 'pz' in the database.");
  // The lookup by 'PZ' succeeds, but the catalogue answers with the spelling the table was created
  // under.
  EXPECT_EQ(Rows(*db, "select name from sysobjects where name = 'PZ'"), std::vector<std::string>{"pz"});
}

// SQLite lets a column declare no type; such a column keeps SQLite's values, and the job's
// select-into statements copy it as it is rather than refusing it as a computed column.
TEST_F(ConversionStatementsTest, SelectIntoCopiesColumnsThatDeclareNoType) {
  RunSqlite(data_file_,
            "CREATE TABLE gl_trn07 (id, tr_note); INSERT INTO gl_trn07 VALUES (7, 'seventh'), ('', 'blank')");
  auto db = Connect("vudidi");
  db->Execute("select * into pz from [gl_trn07]");
  db->Execute(
      "select * into loose From (select id, tr_note From gl_trn07 where id is not null and id <> '') as "
      "temp");
  // The row with the empty id shows as nothing before the bar. It is present here because pz was
  // filled without a filter, while the filtered copy below loses it.
  EXPECT_EQ(Rows(*db, "select id, tr_note from pz order by tr_note"),
            (std::vector<std::string>{"|blank", "7|seventh"}));
  EXPECT_EQ(Rows(*db, "select id, tr_note from loose"), std::vector<std::string>{"7|seventh"});
  // An expression over an untyped column has no type to give the new column, so it is refused
  // although the bare column is copied.
  EXPECT_EQ(FailureOf(*db, "select id + 1 as n into computed from gl_trn07").Number(), 40517);
}

TEST_F(ConversionStatementsTest, AuxiliaryTablesTakeTheRowsTheirFiltersAndUnionsGive) {
  auto db = Connect("vudidi");
  db->Execute(kAidInfo);
  db->Execute(kProjects);
  db->Execute(kDepartments);
  // The empty text and blanks alone compare equal to '' and are left out; NULL codes too.
  EXPECT_EQ(Rows(*db, "select AidType, AidCode, AidName, AidDec, AidBalSourceFiledName from vesk_J4_aidInfo"),
            (std::vector<std::string>{"项目|P1|Bridge||proj_code", "部门|D1|Sales||deptno"}));

  db->Execute(kVouchers);
  db->Execute(kVouchersOf01);
  // The row 'no id' of gl_trn00 is missing because its id is NULL.
  EXPECT_EQ(Rows(*db, "select id, tr_note from vesk_J4_aidVou"),
            (std::vector<std::string>{"1|first", "2|second"}));

  db->Execute(kBalances);
  // Plain union: the duplicate rows of gl_indi and of ve_total are merged.
  EXPECT_EQ(
      Rows(*db,
           "select ac_code, bf_bala, indivi, proj_code, deptno, customno, vendorno from vesk_J4_aidBal "
           "order by ac_code"),
      (std::vector<std::string>{"1001|10.0|E1|NULL|NULL|NULL|NULL", "1002|20.0|NULL|P1|NULL|NULL|NULL",
                                "1003|30.0|NULL|NULL|D1|NULL|NULL", "1004|40.0|NULL|NULL|NULL|NULL|S1"}));
}

TEST_F(ConversionStatementsTest, AFailedStatementLeavesNothingHalfMade) {
  auto db = Connect("vudidi");
  db->Execute("create table strict_codes (code text not null)");
  // fg_item holds three codes that are not NULL beside the one that is, so the count of 0 below
  // proves that rows already acceptable were not kept.
  EXPECT_EQ(FailureOf(*db, "insert into strict_codes select proj_code from fg_item").Number(), 515);
  EXPECT_EQ(Rows(*db, "select count(*) from strict_codes"), std::vector<std::string>{"0"});
  // A missing source in the balance union: no vesk_J4_aidBal at all.
  db->Execute("drop table ve_total");
  // ve_total is read by the last branch of the union. The second 208 is about vesk_J4_aidBal
  // itself, showing that the failed statement did not create it.
  EXPECT_EQ(FailureOf(*db, kBalances).Number(), 208);
  EXPECT_EQ(FailureOf(*db, "select count(*) from vesk_J4_aidBal").Number(), 208);
}

TEST_F(ConversionStatementsTest, SqliteFailuresCarrySqlServersNumbersAndTexts) {
  auto db = Connect("vudidi");
  const struct {
    const char* statement;
    int number;
    const char* text;
  } cases[] = {
      {"select nosuch from dept", 207, "Invalid column name 'nosuch'."},
      {"select deptno from", 102, "Incorrect syntax near 'from'."},
      {"selec deptno from dept", 102, "Incorrect syntax near 'selec'."},
      {"select deptno from dept union select deptno, deptname from dept", 205,
       "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
       "expressions in "
       "their target lists."},
      {"select nosuchfunction(1)", 195, "'nosuchfunction' is not a recognized built-in function name."},
      {"select 'open", 105, "Unclosed quotation mark after the character string 'open'."},
      {"select @undeclared", 137, "Must declare the scalar variable \"@undeclared\"."},
      {"exec sp_who", 2812, "Could not find stored procedure 'sp_who'."},
  };
  // All cases share one connection, so each also shows that the failure before it left the
  // connection usable.
  for (const auto& c : cases) {
    const ServerError error = FailureOf(*db, c.statement);
    EXPECT_EQ(error.Number(), c.number) << c.statement;
    EXPECT_STREQ(error.what(), c.text) << c.statement;
  }
}

TEST_F(ConversionStatementsTest, TextFunctionsAndComparisonsFollowSqlServer) {
  auto db = Connect("vudidi");
  // LEFT counts characters and not bytes, so three of them give 项目a, and LEN leaves out trailing
  // blanks, so 'ab  ' has length 2.
  EXPECT_EQ(
      Rows(*db, "select left(N'项目abc', 3), right('abc', 2), len('ab  '), ltrim('  x'), isnull(null, 'd')"),
      std::vector<std::string>{"项目a|bc|2|x|d"});
  EXPECT_EQ(Rows(*db, "select count(*) from dept where deptname = 'SALES  '"), std::vector<std::string>{"1"});
}

TEST_F(ConversionStatementsTest, CaseSensitiveDatabaseFindsPzOnlyByItsExactName) {
  // The set-up has already run the engine under the default collation, so it is shut down before
  // the settings are written and the next Connect starts it with them.
  ShutdownEngine();
  std::ofstream(server_ / "server.conf") << "collation = case-sensitive\n";
  // The name must now be spelled exactly as it was attached; the lower-case form used by the other
  // tests would not match.
  auto db = Connect("VUDidi");
  db->Execute("select * into pz from [gl_trn00]");
  EXPECT_STREQ(FailureOf(*db, "insert into PZ select * from [gl_trn01]").what(), "Invalid object name 'PZ'.");
  db->Execute("insert into pz select * from [gl_trn01]");
  // The stored text is 'first', so the collation governs comparisons of data as well as names of
  // objects.
  EXPECT_EQ(Rows(*db, "select count(*) from pz where tr_note = 'FIRST'"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace sqlserver::testing

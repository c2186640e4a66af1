// Statements with the results SQL Server's documented rules give them (rows, or the error number),
// grouped by rule. Each case runs on a fresh copy of the same typed tables.
#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

constexpr const char* kTypedTables =
    "CREATE TABLE typed (id INT, amount NUMERIC(8,2), code VARCHAR(5), day DATETIME, big INTEGER);"
    "INSERT INTO typed VALUES (0, 0, 'A', '2024-01-02', 7), (1, 10.5, 'abc', '2024-02-03 04:05:06', 8);"
    "CREATE TABLE texts (t TEXT);"
    "INSERT INTO texts VALUES ('1001'), ('abc'), ('  42 ');"
    "CREATE TABLE codes (t VARCHAR(10));"
    "INSERT INTO codes VALUES ('Abc'), ('abc'), ('abc  ');"
    "CREATE TABLE target (i INT, n NUMERIC(5,2), v VARCHAR(3), c CHAR(3), d DATETIME, f FLOAT, b BIT, s "
    "SMALLINT,"
    " w NVARCHAR(2), m NUMERIC);";

struct Case {
  const char* statement;
  const char* query;              // run after the statement when it succeeds; null: the statement's rows
  std::vector<std::string> rows;  // the rows, cells joined by '|'
  int error = 0;                  // the error number the statement fails with; 0: it runs
};

class SqlServerRulesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    RunSqlite(data_file_, kTypedTables);
    Attach(*Connect(), "VUDidi", data_file_);
    db_ = Connect("vudidi");
  }
  void TearDown() override {
    db_.reset();
    ServerTest::TearDown();
  }

  // Runs each case; target is emptied after each, and tables a case creates have names of their own.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.statement);
      if (c.error != 0) {
        EXPECT_EQ(FailureOf(*db_, c.statement).Number(), c.error);
        if (c.query != nullptr) {
          EXPECT_EQ(Rows(*db_, c.query), c.rows);
        }
      } else if (c.query != nullptr) {
        db_->Execute(c.statement);
        EXPECT_EQ(Rows(*db_, c.query), c.rows);
      } else {
        EXPECT_EQ(Rows(*db_, c.statement), c.rows);
      }
      db_->Execute("delete from target");
    }
  }

  std::unique_ptr<Connection> db_;
};

// A value goes into a column converted into the column's type (implicit conversion), and the
// statement fails as a whole when one value does not fit: a text longer than varchar(n) is 8152
// unless only blanks are cut, char(n) is padded, '' is 0 for int and float but no numeric (8114),
// a text that is no integer is 245 (248 past int's range), a numeric keeps its scale by rounding
// and fails past its precision (8115), a text that is no date is 241 (242 for a date out of range),
// a number into int is cut toward zero.
TEST_F(SqlServerRulesTest, ValuesConvertIntoTheTargetColumnsType) {
  RunCases({
      {"insert into target (v) select t from texts where t = 'abc'", "select v from target", {"abc"}},
      {"insert into target (v) select 'abcd'", "select count(*) from target", {"0"}, 8152},
      {"insert into target (v) values ('toolong')", nullptr, {}, 8152},
      {"insert into target (v) select 'ab    '", "select len(v), v from target", {"2|ab "}},
      {"insert into target (w) select N'项目'", "select w from target", {"项目"}},
      {"insert into target (w) select N'项目a'", nullptr, {}, 8152},
      {"insert into target (c) select 'a'", "select c from target", {"a  "}},
      {"insert into target (i) select t from texts where t = '  42 '", "select i from target", {"42"}},
      {"insert into target (i) select ''", "select i from target", {"0"}},
      {"insert into target (i) select 'abc'", nullptr, {}, 245},
      {"insert into target (i) select '12.5'", nullptr, {}, 245},
      {"insert into target (i) select '3000000000'", nullptr, {}, 248},
      {"insert into target (i) select 12.7", "select i from target", {"12"}},
      {"insert into target (i) select -12.7", "select i from target", {"-12"}},
      {"insert into target (s) select 40000", nullptr, {}, 8115},
      {"insert into target (b) select 'true'", "select b from target", {"1"}},
      {"insert into target (n) select 'abc'", nullptr, {}, 8114},
      {"insert into target (n) select ''", nullptr, {}, 8114},
      {"insert into target (n) select '12.345'", "select n from target", {"12.35"}},
      {"insert into target (n) select '-0.005'", "select n from target", {"-0.01"}},
      {"insert into target (n) select '1234.5'", nullptr, {}, 8115},
      {"insert into target (n) select amount from typed where id = 1", "select n from target", {"10.5"}},
      {"insert into target (m) select '123456789012.25'", "select m from target", {"123456789012.25"}},
      {"insert into target (f) select '1e3'", "select f from target", {"1000.0"}},
      {"insert into target (f) select 'x1'", nullptr, {}, 8114},
      {"insert into target (d) select '20240102'", "select d from target", {"2024-01-02 00:00:00.000"}},
      {"insert into target (d) select '2024-01-02T03:04:05.5'",
       "select d from target",
       {"2024-01-02 03:04:05.500"}},
      {"insert into target (d) select '2024-02-30'", nullptr, {}, 242},
      {"insert into target (d) select 'tomorrow'", nullptr, {}, 241},
      {"insert into target (d) select ''", "select d from target", {"1900-01-01 00:00:00.000"}},
      // One value that does not fit fails the whole statement.
      {"insert into target (i) select t from texts", "select count(*) from target", {"0"}, 245},
      {"insert into target select 1, 2, 3", nullptr, {}, 213},
      {"insert into target (i, v) select 1", nullptr, {}, 120},
      {"insert into target (nosuch) select 1", nullptr, {}, 207},
      // UPDATE converts as INSERT does.
      {"update typed set code = 'abcdef' where id = 1", "select code from typed where id = 1", {"abc"}, 8152},
      {"update typed set amount = '2.345', code = 42 where id = 1",
       "select amount, code from typed where id = 1",
       {"2.35|42"}},
  });
}

// SELECT ... INTO gives each new column SQL Server's type of its expression: a column keeps its
// declared type, a string literal is varchar of its length, a CAST its type, a UNION column the
// type of highest precedence among its branches (a NULL branch counting for nothing, an all-NULL
// column int). An expression without a name is 1038; a failed select-into leaves no table.
TEST_F(SqlServerRulesTest, SelectIntoGivesTheNewColumnsSqlServersTypes) {
  RunCases({
      {"select code, amount into kept from typed", "select count(*) from kept", {"2"}},
      {"insert into kept (code) select 'abcdef'", nullptr, {}, 8152},
      {"insert into kept (amount) select 'x'", nullptr, {}, 8114},
      {"select 'y' as c into literal", "select c from literal", {"y"}},
      {"insert into literal select 'yy'", nullptr, {}, 8152},
      {"select cast('5' as int) as n into casted", "select n from casted", {"5"}},
      {"insert into casted select 'x'", nullptr, {}, 245},
      {"select id as k into merged from typed union select t from texts where t = '1001'",
       "select k from merged order by k",
       {"0", "1", "1001"}},
      {"insert into merged select 'x'", nullptr, {}, 245},
      {"select null as x into nulls union select code from typed", "select count(*) from nulls", {"3"}},
      {"insert into nulls select 'abcdef'", nullptr, {}, 8152},
      {"select null as x into allnull", "select x from allnull", {"NULL"}},
      {"insert into allnull select 'abc'", nullptr, {}, 245},
      {"select 'y' into unnamed", nullptr, {}, 1038},
      {"select cast(t as int) as n into failed from texts", nullptr, {}, 245},
      {"select count(*) from failed", nullptr, {}, 208},
      {"select id, id into twice from typed", nullptr, {}, 2705},
  });
}

// A comparison converts the literal into the column's type (the type of higher precedence): ''
// is 0 for an int column and no number for a numeric one (8114); a text column compares under the
// collation; a datetime compares as a date.
TEST_F(SqlServerRulesTest, ComparisonsWithTextFollowTheColumnsType) {
  RunCases({
      {"select count(*) from typed where id <> ''", nullptr, {"1"}},
      {"select count(*) from typed where id is not null and id <> ''", nullptr, {"1"}},
      {"select count(*) from typed where amount <> ''", nullptr, {}, 8114},
      {"select count(*) from typed where code <> ''", nullptr, {"2"}},
      {"select count(*) from typed where id = '1'", nullptr, {"1"}},
      {"select count(*) from typed where '1' = id", nullptr, {"1"}},
      {"select count(*) from typed where id in ('', '1')", nullptr, {"2"}},
      {"select count(*) from typed where id = 'x'", nullptr, {}, 245},
      {"select count(*) from typed where big = ''", nullptr, {"0"}},
      {"select count(*) from typed where day = '2024-01-02'", nullptr, {"1"}},
      {"select count(*) from typed where day > '20240201'", nullptr, {"1"}},
      {"select count(*) from typed where id between '0' and '1' and code = 'ABC'", nullptr, {"1"}},
      {"select count(*) from typed where id = '1' and code = 'ABC'", nullptr, {"1"}},
  });
}

// Under the default collation texts that differ only in letter case or trailing blanks are equal:
// in UNION, DISTINCT, GROUP BY, IN and NOT IN lists, LIKE and comparisons of two columns. A union's
// branches convert into its column's type first, so '1001' and 1001 in an int column are one row.
TEST_F(SqlServerRulesTest, UnionsDistinctGroupsAndListsMergeUnderTheCollation) {
  RunCases({
      {"select count(*) from (select 'ABC' as c union select 'abc ') as x", nullptr, {"1"}},
      {"select count(*) from (select 'ABC' as c union all select 'abc ') as x", nullptr, {"2"}},
      {"select count(*) from (select 1001 as c union select '1001') as x", nullptr, {"1"}},
      {"select count(*) from (select t from codes union select t from codes) as x", nullptr, {"1"}},
      {"select count(*) from (select distinct t from codes) as x", nullptr, {"1"}},
      {"select count(*) from (select t from codes group by t) as x", nullptr, {"1"}},
      {"select count(*) as n from codes group by t order by n", nullptr, {"3"}},
      {"select count(distinct t), count(distinct upper(t)) from codes", nullptr, {"1|1"}},
      {"select count(distinct id), sum(distinct big) from typed", nullptr, {"2|15"}},
      {"select count(*) from codes where t in ('ABC')", nullptr, {"3"}},
      {"select count(*) from codes where t not in ('abc')", nullptr, {"0"}},
      {"select count(*) from codes where t like 'AB%'", nullptr, {"3"}},
      {"select count(*) from codes where t like 'abc'", nullptr, {"3"}},
      {"select count(*) from codes where t like '[a]_c'", nullptr, {"3"}},
      {"select count(*) from codes where t like '[^a]%'", nullptr, {"0"}},
      {"select count(*) from codes a join codes b on a.t = b.t", nullptr, {"9"}},
      {"select count(*) from codes where upper(t) = t and ltrim(t) = t", nullptr, {"3"}},
      {"select count(*) from codes where t > 'ABB' and t < 'ABD'", nullptr, {"3"}},
  });
}

// Arithmetic and functions as SQL Server gives them: division by zero is 8134 (ANSI_WARNINGS on,
// as the SQL Server providers set it), CAST of a text that is no number 245, SUBSTRING counts a
// start before the text as positions that hold nothing, a negative length is 537, AVG of integers
// is an integer.
TEST_F(SqlServerRulesTest, ArithmeticAndFunctionsFollowSqlServer) {
  RunCases({
      {"select 1/0", nullptr, {}, 8134},
      {"select 5 % 0", nullptr, {}, 8134},
      {"select 7 / 2, 7 % 3, -7 / 2", nullptr, {"3|1|-3"}},
      // int arithmetic stays in int's range (8115), bigint in its own; * / % before + and -.
      {"select 2147483647 + 1", nullptr, {}, 8115},
      {"select id + 2147483647 from typed where id = 1", nullptr, {}, 8115},
      {"select big + 2147483647 from typed where id = 1", nullptr, {"2147483655"}},
      {"select 65536 * 65536", nullptr, {}, 8115},
      {"select 1 + 2 * 3 - 4 / 2, (1 + 2) * 3, -2 * -3", nullptr, {"5|9|6"}},
      {"select id / 0 from typed", nullptr, {}, 8134},
      // + joins texts; a text meeting an int converts into int first.
      {"select 'a' + 'b', code + '!' from typed where id = 1", nullptr, {"ab|abc!"}},
      {"select '1' + 1, id + '2' from typed where id = 1", nullptr, {"2|3"}},
      {"select 'x' + 1", nullptr, {}, 245},
      {"select 'a' - 'b'", nullptr, {}, 8117},
      {"select cast('abc' as int)", nullptr, {}, 245},
      {"select cast(' 12 ' as int), cast('2.5' as numeric(5,1))", nullptr, {"12|2.5"}},
      {"select cast(1 as varchar2)", nullptr, {}, 243},
      // CAST of a text into a shorter text cuts it (the truncation error is an insert's or update's).
      {"select cast('abcdef' as varchar(3)), cast(N'项目abc' as nvarchar(3)), cast(code as char(2)) from "
       "typed "
       "where id = 1",
       nullptr,
       {"abc|项目a|ab"}},
      {"insert into target (v) select cast('abcdef' as varchar(5))", nullptr, {}, 8152},
      {"select cast(123 as varchar(2)), cast(2147483647 as char(5))", nullptr, {"*|*"}},
      {"select substring('abcdef', -1, 4), substring('abcdef', 2, 3), substring(N'项目abc', 2, 2)",
       nullptr,
       {"ab|bcd|目a"}},
      {"select substring('abc', 1, -1)", nullptr, {}, 537},
      {"select avg(id) from typed", nullptr, {"0"}},
      // SUM of an int column is an int; MIN and MAX of texts order under the collation.
      {"select sum(id) from typed", nullptr, {"1"}},
      {"insert into target (i) values (2147483647)",
       "select sum(i) from target union all select sum(i) from target",
       {"2147483647", "2147483647"}},
      {"select sum(id) + 2147483647 from typed", nullptr, {}, 8115},
      {"select min(t), max(t) from (select 'b' as t union all select 'B ' union all select 'a') as x",
       nullptr,
       {"a|b"}},
      // TOP n: the first n rows of the query, after DISTINCT and ORDER BY.
      {"select top 1 id from typed order by id desc", nullptr, {"1"}},
      {"select count(*) from (select top (2) t from codes) as x", nullptr, {"2"}},
      {"select count(*) from (select distinct top 5 t from codes) as x", nullptr, {"1"}},
      {"select avg(x) from (select 1 as x union all select 2) as t", nullptr, {"1"}},
      {"select upper(N'é'), lower('ABC')", nullptr, {"É|abc"}},
  });
}

// What this server cannot answer as SQL Server would, it refuses: SQLite's own statements and
// clauses with SQL Server's syntax error (102), functions T-SQL lacks with 195, T-SQL it does not
// give with "... is not supported by this server" (40517).
TEST_F(SqlServerRulesTest, WhatItCannotGiveItRefuses) {
  RunCases({
      {"pragma table_info(typed)", nullptr, {}, 102},
      {"attach database 'other.db' as other", nullptr, {}, 102},
      {"detach database other", nullptr, {}, 102},
      {"vacuum", nullptr, {}, 102},
      {"select * from typed limit 1", nullptr, {}, 102},
      {"select 'a' || 'b'", nullptr, {}, 102},
      {"select typeof(1)", nullptr, {}, 195},
      {"select substr('abc', 1, 1)", nullptr, {}, 195},
      {"select replace('a', 'a', 'b')", nullptr, {}, 40517},
      {"select top 10 percent * from typed", nullptr, {}, 40517},
      {"select top 1 id from typed union select 2", nullptr, {}, 40517},
      {"begin transaction", nullptr, {}, 40517},
      {"truncate table target", nullptr, {}, 40517},
      {"create table made as select 1 as a", nullptr, {}, 102},
      {"select `id` from typed", nullptr, {}, 102},
      {"select count(*) from typed where id is 2", nullptr, {}, 102},
      {"select count(*) from typed where id is not 2", nullptr, {}, 102},
  });
}

// A view's query is rewritten as any query is, so that reading it gives SQL Server's results: its
// comparisons follow the collation, and its arithmetic SQL Server's errors.
TEST_F(SqlServerRulesTest, AViewsQueryFollowsTheSameRules) {
  db_->Execute("create view v_codes as select v from target where v = 'ab'");
  db_->Execute("create view v_broken as select 1/0 as x");
  db_->Execute("insert into target (v) values ('AB ')");
  db_->Execute("insert into target (v) values ('x')");
  EXPECT_EQ(Rows(*db_, "select count(*) from v_codes"), std::vector<std::string>{"1"});
  EXPECT_EQ(FailureOf(*db_, "select x from v_broken").Number(), 8134);
}

// A NUL outside a quoted part would end the text SQLite reads, so that the statement ran cut short
// there (a DELETE without its WHERE); it is refused as a syntax error, and nothing runs.
TEST_F(SqlServerRulesTest, ANulOutsideQuotesIsRefused) {
  using namespace std::string_literals;
  for (const std::string& statement :
       {"delete from typed\0 where id = 0"s, "delete from typed where id = 0\0"s, "select 1\0"s}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(FailureOf(*db_, statement).Number(), 102);
  }
  EXPECT_EQ(Rows(*db_, "select count(*) from typed"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace sqlserver::testing

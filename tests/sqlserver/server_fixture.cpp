/*
 * Builds what each server test runs against and turns server results into plain strings that tests
 * can compare. Set-up makes a temporary root with an empty server folder and, beside it, a SQLite
 * file of accounting rows; the file is not attached until a test asks for it. Tests then open
 * connections on the server folder, and statements go through helpers that return either joined
 * rows or the error thrown. Tear-down stops the engine before it deletes the folder, so
 * connections a test keeps in members have to be released before that.
 */
#include "server_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

namespace sqlserver::testing {

// A failed assertion returns from this function only, so the caller goes on with the test marked
// as failed. SQLite creates the file if it does not exist.
void RunSqlite(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied and the handle closed before the result is asserted, so a failing
  // statement leaks neither.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

void MakeAccountingDatabase(const fs::path& file) {
  // The voucher tables share one column list, which is what lets rows of one be appended to a copy
  // of another by position.
  const std::string voucher_columns =
      "(id INTEGER, tr_date TEXT, tr_cr REAL, tr_de REAL, ac_code TEXT, tr_note TEXT, tr_dept TEXT, tr_proj "
      "TEXT, "
      "tr_indivi TEXT, tr_custom TEXT, tr_vendor TEXT)";
  // The rows are chosen for the filters and unions: a NULL id, empty and blank names and codes,
  // and exact duplicates in gl_indi and ve_total.
  RunSqlite(
      file,
      "CREATE TABLE gl_trn00" + voucher_columns + "; CREATE TABLE gl_trn01" + voucher_columns +
          "; CREATE TABLE gl_trntm" + voucher_columns + "; CREATE TABLE gl_trnbala" + voucher_columns +
          ";"
          "INSERT INTO gl_trn00 VALUES (1,'2024-01-02',0,100,'1001','first',NULL,NULL,NULL,NULL,NULL),"
          " (NULL,'2024-01-03',5,0,'1002','no id',NULL,NULL,NULL,NULL,NULL);"
          "INSERT INTO gl_trn01 VALUES (2,'2024-02-01',100,0,'1001','second','D1','P1','E1','C1','S1');"
          "INSERT INTO gl_trntm VALUES (9,'2024-02-01',1,1,'9','template',NULL,NULL,NULL,NULL,NULL);"
          "CREATE TABLE fg_item (proj_code TEXT, proj_name TEXT);"
          "INSERT INTO fg_item VALUES ('P1','Bridge'), ('P2',''), ('P3','   '), (NULL,'Orphan');"
          "CREATE TABLE dept (deptno TEXT, deptname TEXT);"
          "INSERT INTO dept VALUES ('D1','Sales'), ('',  'Blank'), ('  ', 'Blanks');"
          "CREATE TABLE employee (empno TEXT, lastname TEXT); INSERT INTO employee VALUES ('E1','Wang');"
          "CREATE TABLE customfile (compno TEXT, compname TEXT); INSERT INTO customfile VALUES ('C1','Acme');"
          "CREATE TABLE supplyfile (compno TEXT, compname TEXT); INSERT INTO supplyfile VALUES "
          "('S1','Parts');"
          "CREATE TABLE gl_indi (ac_code TEXT, bf_bala REAL, de_ap00 REAL, cr_ap00 REAL, indivi TEXT);"
          "INSERT INTO gl_indi VALUES ('1001',10,1,2,'E1'), ('1001',10,1,2,'E1');"
          "CREATE TABLE gl_proj (ac_code TEXT, bf_bala REAL, de_ap00 REAL, cr_ap00 REAL, proj_code TEXT);"
          "INSERT INTO gl_proj VALUES ('1002',20,0,0,'P1');"
          "CREATE TABLE gl_dept (ac_code TEXT, bf_bala REAL, de_ap00 REAL, cr_ap00 REAL, deptno TEXT);"
          "INSERT INTO gl_dept VALUES ('1003',30,0,0,'D1');"
          "CREATE TABLE ve_total (ac_code TEXT, baln_init REAL, compno TEXT);"
          "INSERT INTO ve_total VALUES ('1004',40,'S1'), ('1004',40,'S1');");
}

void ServerTest::SetUp() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/vesk-sqlserver-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  server_ = root_ / "server";
  fs::create_directory(server_);
  // The data file stays outside the server folder, because a folder holding other files is refused
  // as a server.
  data_file_ = root_ / "SqlCopy.Tmp";
  MakeAccountingDatabase(data_file_);
}

void ServerTest::TearDown() {
  ShutdownEngine();
  fs::remove_all(root_);
}

std::unique_ptr<Connection> ServerTest::Connect(const std::string& database) {
  return Connection::Open(server_.string(), database);
}

std::vector<std::string> ServerTest::Rows(Connection& connection, const std::string& statement) {
  BatchResult result = connection.Execute(statement);
  std::vector<std::string> rows;
  // A statement without a result set and a query without rows both give an empty list here.
  if (!result.result_set) return rows;
  for (const auto& row : result.result_set->rows) {
    std::string line;
    // Cells 7 and NULL become 7|NULL; a text cell that reads NULL would look the same as a real
    // one.
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + (row[i].is_null ? "NULL" : row[i].text);
    rows.push_back(line);
  }
  return rows;
}

ServerError ServerTest::FailureOf(Connection& connection, const std::string& statement) {
  try {
    connection.Execute(statement);
  } catch (const ServerError& error) {
    return error;
  }
  ADD_FAILURE() << "ran without error: " << statement;
  // The number -1 matches none of the expected errors, so the caller's own check fails as well.
  return ServerError(-1, "");
}

std::string ServerTest::Attach(Connection& master, const std::string& name, const fs::path& file) {
  std::string path;
  // Apostrophes in the path are doubled for the quoted literal, so it's becomes it''s. The name is
  // inserted as given and must contain none.
  for (char c : file.string()) path += c == '\'' ? std::string("''") : std::string(1, c);
  const std::string statement = "exec sp_attach_db @dbname = N'" + name + "', @filename1 = N'" + path + "'";
  master.Execute(statement);
  return statement;
}

}  // namespace sqlserver::testing

// What sp_attach_db checks of a data file and what it leaves beside it: a journal or log left by an
// earlier writer is set aside, a file in write-ahead-log mode is refused, and the file's pages are
// not read at attach; a damaged one fails the statement that reads it.
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "dead_writer.h"
#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using AttachChecksTest = ServerTest;

TEST_F(AttachChecksTest, LeftoversBesideTheFileAreSetAsideAndNamedInTheErrorLog) {
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    std::ofstream(data_file_.string() + suffix) << "left by an earlier writer " << suffix;
  // An earlier leftover set aside keeps its name.
  std::ofstream(data_file_.string() + "-journal.set-aside-1") << "older";

  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  EXPECT_EQ(Rows(*Connect("VUDidi"), "select count(*) from gl_trn00"), std::vector<std::string>{"2"});

  const std::string log = ReadText(server_ / "ERRORLOG");
  const struct {
    const char* suffix;
    const char* set_aside;
  } cases[] = {
      {"-journal", "-journal.set-aside-2"}, {"-wal", "-wal.set-aside-1"}, {"-shm", "-shm.set-aside-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string kept = data_file_.string() + c.set_aside;
    EXPECT_FALSE(fs::exists(data_file_.string() + c.suffix));
    EXPECT_EQ(ReadText(kept), std::string("left by an earlier writer ") + c.suffix);
    EXPECT_NE(log.find("Attach of database 'VUDidi': '" + data_file_.string() + c.suffix +
                       "' does not belong to the attached file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("set aside as '" + kept + "'"), std::string::npos) << log;
  }
  EXPECT_EQ(ReadText(data_file_.string() + "-journal.set-aside-1"), "older");
}

// A writer in write-ahead-log mode that died keeps committed rows in its log, which a copy of the
// data file alone lacks: the file is refused, its log left where it is.
TEST_F(AttachChecksTest, AFileInWriteAheadLogModeIsRefusedAndItsLogLeftInPlace) {
  const fs::path source = root_ / "acc.db";
  MakeAccountingDatabase(source);
  ASSERT_TRUE(vesk_test::CommitInWalModeAndDie(source, "INSERT INTO gl_trn00 (id) VALUES (3), (4)"));
  ASSERT_TRUE(fs::exists(source.string() + "-wal"));

  auto master = Connect();
  const ServerError error =
      FailureOf(*master, "exec sp_attach_db @dbname = N'VUDidi', @filename1 = N'" + source.string() + "'");
  EXPECT_EQ(error.Number(), 1813);
  const std::string text = error.what();
  EXPECT_EQ(text.rfind("Could not open new database 'VUDidi'. CREATE DATABASE is aborted.", 0), 0u) << text;
  EXPECT_NE(text.find("write-ahead-log mode"), std::string::npos) << text;
  EXPECT_NE(text.find("PRAGMA journal_mode=DELETE"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(source.string() + "-wal")) << "the log is the source's own";
  EXPECT_TRUE(Rows(*master, "select name from sysdatabases where name = 'VUDidi'").empty());
}

// Overwrites the b-tree page type of the table's root page with a value no page has.
void DamageRootPage(const fs::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, ("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'").c_str(), -1,
                     &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int64_t root = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int64_t page_size = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  ASSERT_GT(root, 1);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp((root - 1) * page_size);
  out.put('\x07');
}

TEST_F(AttachChecksTest, ADamagedPageAttachesAndFailsTheStatementThatReadsIt) {
  RunSqlite(data_file_,
            "CREATE TABLE big (x); WITH c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
            "INSERT INTO big SELECT n FROM c");
  DamageRootPage(data_file_, "big");

  Attach(*Connect(), "VUDidi", data_file_);
  auto vudidi = Connect("VUDidi");
  EXPECT_EQ(Rows(*vudidi, "select count(*) from gl_trn00"), std::vector<std::string>{"2"});
  const ServerError error = FailureOf(*vudidi, "select count(*) from big");
  EXPECT_EQ(error.Number(), 824);
  const std::string text = error.what();
  EXPECT_EQ(text.rfind("SQL Server detected a logical consistency-based I/O error: ", 0), 0u) << text;
  EXPECT_NE(text.find("in file '" + data_file_.string() + "'"), std::string::npos) << text;
  EXPECT_NE(text.find("Complete a full database consistency check (DBCC CHECKDB)."), std::string::npos);
}

}  // namespace
}  // namespace sqlserver::testing

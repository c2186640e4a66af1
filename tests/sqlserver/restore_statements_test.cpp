// The statements of the database restore: the catalogue query, offline, drop and attach.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

// The name is in capitals while the tests attach VUDidi, so a hit depends on the server's
// collation ignoring case.
constexpr const char* kFindVudidi = "select * from sysdatabases WHERE name='VUDIDI'";
// ROLLBACK IMMEDIATE ends other sessions in the database instead of waiting for them.
constexpr const char* kOffline = " ALTER DATABASE VUDIDI SET OFFLINE WITH ROLLBACK IMMEDIATE";
constexpr const char* kDrop = "drop DATABASE VUDIDI";

// Whether another open file description of this process gets an exclusive lock on the file, as
// an exclusive file stream does.
bool CanOpenExclusively(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDWR);
  // A file that cannot be opened also counts as not lockable, so a false answer alone does not
  // prove that someone holds the file.
  if (fd < 0) return false;
  // The zeroed fields matter: start 0 and length 0 cover the whole file, and F_OFD_SETLK requires
  // l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Open file description locks conflict even within one process, whereas ordinary F_SETLK locks
  // belong to the process and would not show a lock held by the engine running here. The call does
  // not wait; it fails at once on a conflict.
  const bool locked = fcntl(fd, F_OFD_SETLK, &lock) == 0;
  close(fd);
  return locked;
}

using RestoreStatementsTest = ServerTest;

TEST_F(RestoreStatementsTest, FullRestoreCycleFindsTakesOfflineDropsAndAttachesAgain) {
  auto master = Connect();
  EXPECT_TRUE(Rows(*master, kFindVudidi).empty());
  Attach(*master, "VUDidi", data_file_);
  EXPECT_EQ(Rows(*master, "select name from sysdatabases WHERE name='VUDIDI'"),
            std::vector<std::string>{"VUDidi"});
  // The attached database answers under any letter case of its name, and its tables are there.
  auto vudidi = Connect("vudidi");
  EXPECT_EQ(Rows(*vudidi, "select count(*) from gl_trn00"), std::vector<std::string>{"2"});

  // The vudidi connection is still open on purpose, so that the next checks can see it cut off.
  master->Execute(kOffline);
  // The mask keeps just the offline bit, so other status bits cannot disturb the comparison.
  EXPECT_EQ(Rows(*master, "select status & 512 from sysdatabases WHERE name='VUDIDI'"),
            std::vector<std::string>{"512"});
  // Offline cut the other connection.
  EXPECT_EQ(FailureOf(*vudidi, "select 1").Number(), 11);
  // FailureOf covers statements only, so a failure to connect has to be caught by hand.
  try {
    Connect("VUDidi");
    ADD_FAILURE() << "an offline database opened";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.Number(), 942);
  }

  // Dropping after going offline removes the catalogue entry but not the file, which lets the same
  // file be attached again below.
  master->Execute(kDrop);
  EXPECT_TRUE(Rows(*master, kFindVudidi).empty());
  EXPECT_TRUE(fs::exists(data_file_)) << "an offline database's file stays";
  Attach(*master, "VUDidi", data_file_);
  EXPECT_EQ(Rows(*master, kFindVudidi).size(), 1u);
}

TEST_F(RestoreStatementsTest, DroppingAnOnlineDatabaseDeletesItsFile) {
  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  // No connection to the database is open and it is still online, so this drop succeeds and takes
  // the file with it, unlike the drop in the full cycle.
  master->Execute(kDrop);
  EXPECT_FALSE(fs::exists(data_file_));
  EXPECT_EQ(FailureOf(*master, kDrop).Number(), 3701);
}

TEST_F(RestoreStatementsTest, DropOfADatabaseInUseFails) {
  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  // This connection is never used, but it must stay alive through the drop, since it is what puts
  // the database in use.
  auto vudidi = Connect("VUDidi");
  const ServerError error = FailureOf(*master, kDrop);
  EXPECT_EQ(error.Number(), 3702);
  // The text names the database as it was attached, not in the capitals of the drop statement.
  EXPECT_STREQ(error.what(), "Cannot drop database \"VUDidi\" because it is currently in use.");
}

TEST_F(RestoreStatementsTest, AttachRefusesFilesThatAreNoWholeDataFile) {
  const fs::path garbage = root_ / "garbage.Tmp";
  std::ofstream(garbage) << std::string(8192, 'x');
  const fs::path empty = root_ / "empty.Tmp";
  // Braces are needed: with parentheses the line would declare a variable named empty instead of
  // creating the file.
  std::ofstream{empty};
  // A partial copy: the first half of a real data file.
  const fs::path truncated = root_ / "truncated.Tmp";
  fs::copy_file(data_file_, truncated);
  fs::resize_file(truncated, fs::file_size(data_file_) / 2);
  // The apostrophe has to be doubled inside the attach statement, and the expected text below
  // shows that the server reads it back as a single one.
  const fs::path quote_folder = root_ / "it's";
  fs::create_directory(quote_folder);

  struct Case {
    fs::path file;
    int number;
    std::string text;
  } cases[] = {
      {root_ / "missing.Tmp", 5120, "Operating system error 2"},
      {garbage, 5172, "is not a valid database file header"},
      {empty, 5172, "is not a valid database file header"},
      {truncated, 5172, "The FILE SIZE property is incorrect"},
      {quote_folder / "missing.Tmp", 5120, "it's/missing.Tmp"},
  };
  auto master = Connect();
  for (const Case& c : cases) {
    try {
      // Each case uses the same database name, so an entry left behind by one failure would turn
      // the next into error 1801.
      Attach(*master, "VUDidi", c.file);
      ADD_FAILURE() << c.file << " attached";
    } catch (const ServerError& error) {
      EXPECT_EQ(error.Number(), c.number) << c.file;
      EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(Rows(*master, kFindVudidi).empty()) << "no failed attach leaves a catalogue entry";
}

TEST_F(RestoreStatementsTest, AttachUnderANameInUseFailsUnderTheServerCollation) {
  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  const fs::path second = root_ / "second.Tmp";
  MakeAccountingDatabase(second);
  try {
    Attach(*master, "VUDIDI", second);
    ADD_FAILURE() << "attached twice";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.Number(), 1801);
    // Here the text repeats the name as requested, in capitals, and not the spelling of the
    // database already attached.
    EXPECT_STREQ(error.what(), "Database 'VUDIDI' already exists. Choose a different database name.");
  }
}

TEST_F(RestoreStatementsTest, CaseSensitiveServerFindsNoDatabaseOfOtherCaseAndRefusesItsNameAgain) {
  // No shutdown is needed first, because this fixture's set-up makes no connection and the engine
  // starts with the settings in place.
  std::ofstream(server_ / "server.conf") << "collation = case-sensitive\n";
  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  // The database is attached, yet the capitals find nothing; the offline and drop statements below
  // fail for the same reason, each with its own number.
  EXPECT_TRUE(Rows(*master, kFindVudidi).empty());
  EXPECT_EQ(FailureOf(*master, kOffline).Number(), 5011);
  EXPECT_EQ(FailureOf(*master, kDrop).Number(), 3701);
  const fs::path second = root_ / "second.Tmp";
  MakeAccountingDatabase(second);
  EXPECT_THROW(Attach(*master, "VUDidi", second), ServerError);
}

TEST_F(RestoreStatementsTest, AnAttachedOnlineFileIsHeldExclusivelyUntilItGoesOffline) {
  // This check before the attach shows that the file can be locked at all, so the refusal after it
  // is the engine's doing.
  EXPECT_TRUE(CanOpenExclusively(data_file_));
  auto master = Connect();
  Attach(*master, "VUDidi", data_file_);
  EXPECT_FALSE(CanOpenExclusively(data_file_));
  // The engine's own connections still read and write the held file.
  auto vudidi = Connect("VUDidi");
  vudidi->Execute("create table t (x int); insert into t values (1)");
  EXPECT_EQ(Rows(*vudidi, "select x from t"), std::vector<std::string>{"1"});
  vudidi.reset();
  master->Execute(kOffline);
  EXPECT_TRUE(CanOpenExclusively(data_file_));
  master->Execute("ALTER DATABASE VUDIDI SET ONLINE");
  EXPECT_FALSE(CanOpenExclusively(data_file_));
  // A file held by one database cannot be attached as another.
  EXPECT_EQ(FailureOf(*master, "exec sp_attach_db N'Other', N'" + data_file_.string() + "'").Number(), 5120);
}

TEST_F(RestoreStatementsTest, ARestartedEngineHoldsTheOnlineFilesAgainAtItsFirstConnection) {
  Attach(*Connect(), "VUDidi", data_file_);
  ShutdownEngine();
  EXPECT_TRUE(CanOpenExclusively(data_file_));
  // Connecting to master is enough; nothing has to open VUDidi itself for its file to be held
  // again.
  auto master = Connect();
  EXPECT_FALSE(CanOpenExclusively(data_file_));
}

}  // namespace
}  // namespace sqlserver::testing

// Faults of the storage under a statement, injected by a VFS under the engine: each fails its
// statement with SQL Server's wording, and leaves the connection outside any transaction with
// everything committed before it intact.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_vfs.h"
#include "server_fixture.h"

namespace sqlserver::testing {
namespace {

using vesk_test::FaultVfs;

class StorageFaultsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    UseStorageVfs(FaultVfs::kName);
    Attach(*Connect(), "VUDidi", data_file_);
    vudidi_ = Connect("VUDidi");
    vudidi_->Execute("create table t (n int); insert into t values (1)");
  }
  void TearDown() override {
    vudidi_.reset();
    ServerTest::TearDown();
    UseStorageVfs("");
  }

  FaultVfs vfs_;
  std::unique_ptr<Connection> vudidi_;
};

constexpr const char* kIoError = "The operating system returned error ";
constexpr const char* kFullDisk =
    "Could not allocate space for object 'dbo.t' in database 'VUDidi' because the 'PRIMARY' filegroup is "
    "full";

TEST_F(StorageFaultsTest, AStatementWhoseStorageFailsFailsAloneAndTheConnectionGoesOn) {
  const std::string journal = data_file_.filename().string() + "-journal";
  const std::string main_file = data_file_.filename().string();
  const struct {
    const char* name;
    std::function<void(FaultVfs&)> plan;
    int number;
    const char* text;
  } cases[] = {
      // The statement's first change writes the page's old content to the journal.
      {"the statement's write fails",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(journal);
         vfs.FailWrite(1);
       },
       823, kIoError},
      {"the disk is full during the statement",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(journal);
         vfs.FullAfterBytes(0);
       },
       1105, kFullDisk},
      // The data file itself is written when the statement's savepoint is released, which commits it.
      {"the savepoint's release fails",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(main_file);
         vfs.FailWrite(1);
       },
       823, kIoError},
      {"the disk fills at the release",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(main_file);
         vfs.FullAfterBytes(0);
       },
       1105, kFullDisk},
      {"the commit's sync fails",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(main_file);
         vfs.FailSync(1);
       },
       823, kIoError},
      {"the lock is refused",
       [&](FaultVfs& vfs) {
         vfs.WatchFilesEndingWith(main_file);
         vfs.FailLock(1);
       },
       1222, "Lock request time out period exceeded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vudidi_->Execute("delete from t where n <> 1");
    c.plan(vfs_);
    const ServerError error = FailureOf(*vudidi_, "insert into t select n + 1 from t");
    vfs_.Clear();
    EXPECT_EQ(error.Number(), c.number) << error.what();
    EXPECT_EQ(std::string(error.what()).rfind(c.text, 0), 0u) << error.what();

    // The next statement on the same connection commits on its own: another connection sees it,
    // beside the row committed before the fault and without the failed statement's row.
    vudidi_->Execute("insert into t values (3)");
    EXPECT_EQ(Rows(*Connect("VUDidi"), "select n from t order by n"), (std::vector<std::string>{"1", "3"}));
  }
}

// The disk stays full while the failed statement is rolled back and the next ones run: each of them
// fails in turn, none reports success for work that is then lost.
TEST_F(StorageFaultsTest, WhileTheDiskStaysFullNoStatementReportsWorkThatIsLost) {
  vfs_.WatchFilesEndingWith(data_file_.filename().string() + "-journal");
  vfs_.FullAfterBytes(0);
  std::vector<std::string> succeeded;
  for (const char* statement : {"insert into t values (2)", "create table u (n int)",
                                "select * into v from t", "insert into t values (4)"}) {
    try {
      vudidi_->Execute(statement);
      succeeded.push_back(statement);
    } catch (const ServerError& error) {
      EXPECT_EQ(error.Number(), 1105) << statement << ": " << error.what();
    }
  }
  vfs_.Clear();
  EXPECT_TRUE(succeeded.empty()) << succeeded.front();
  vudidi_.reset();
  auto reader = Connect("VUDidi");
  EXPECT_EQ(Rows(*reader, "select n from t order by n"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows(*reader, "select name from sysobjects where name in ('u', 'v')"),
            std::vector<std::string>{});
}

// The engine's own command writes the catalogue: a full disk there fails the attach, which leaves no
// entry, and the catalogue's connection goes on to attach the file once there is room.
TEST_F(StorageFaultsTest, AFullDiskUnderTheCatalogueFailsTheAttachAndTheCatalogueGoesOn) {
  const fs::path second = root_ / "second.Tmp";
  MakeAccountingDatabase(second);
  auto master = Connect();
  vfs_.WatchFilesEndingWith("master.db-journal");
  vfs_.FullAfterBytes(0);
  const ServerError error =
      FailureOf(*master, "exec sp_attach_db @dbname = N'Second', @filename1 = N'" + second.string() + "'");
  vfs_.Clear();
  EXPECT_EQ(error.Number(), 1105);
  EXPECT_EQ(std::string(error.what())
                .rfind("Could not allocate space for object 'sys.sysdbreg' in database "
                       "'master' because the 'PRIMARY' filegroup is full",
                       0),
            0u)
      << error.what();
  EXPECT_TRUE(Rows(*master, "select name from sysdatabases where name = 'Second'").empty());
  Attach(*master, "Second", second);
  EXPECT_EQ(Rows(*Connect(), "select name from sysdatabases where name = 'Second'"),
            std::vector<std::string>{"Second"});
}

}  // namespace
}  // namespace sqlserver::testing

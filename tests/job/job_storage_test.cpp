// Whole jobs whose storage fails under the embedded server: a work folder on a disk that fills
// during the tables, a job killed while it builds them, and a source whose committed rows are still
// in its write-ahead log.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dead_writer.h"
#include "fault_vfs.h"
#include "plugin_job_fixture.h"

namespace job_test {
namespace {

using StorageJobTest = JobTest;

// Whether some entry of the host log holds `part`.
bool Logged(const std::vector<std::string>& log, const std::string& part) {
  for (const std::string& entry : log) {
    if (entry.find(part) != std::string::npos) return true;
  }
  return false;
}

// The voucher tables that the conversion's listing names, as the source holds them.
std::vector<std::string> VoucherTables(const fs::path& source) {
  std::vector<std::string> tables;
  for (const auto& row : DataFile(source).Rows(
           "select name from sqlite_master where type = 'table' and name like 'gl\\_trn%' escape '\\' "
           "and name not in ('gl_trntm', 'gl_trnbala')")) {
    tables.push_back(row.at(0));
  }
  return tables;
}

// A tmpfs of `bytes` mounted on a folder for the object's life.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, uint64_t bytes) : folder_(folder) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// The disk fills while the tables are built: every statement that logged no failure has its work
// in the data file, and the file is sound.
TEST_F(StorageJobTest, OnADiskThatFillsEveryStatementThatLoggedNoFailureKeptItsWork) {
  const fs::path source = scratch_.path() / "big.db";
  sample_db::Write(source.string(), {.voucher_rows = 20000, .item_rows = 50});
  const uint64_t source_size = fs::file_size(source);
  const fs::path work = NewWorkFolder();
  // Room for the copy and a third of it again: the tables need about as much as the copy.
  const SmallDisk disk(work / "TempLateTemp", (source_size + source_size / 3 + 4095) / 4096 * 4096);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs as the work folder: " << disk.error();

  const Outcome outcome = RunJob(work, source);
  Unload();
  const std::vector<std::string> log = HostLog();
  EXPECT_EQ(outcome.result, Restored());
  ASSERT_TRUE(Logged(log, "Could not allocate space for object ")) << "the disk did not fill";

  const DataFile copy(work / "TempLateTemp" / "SqlCopy.Tmp");
  EXPECT_EQ(copy.Rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  const DataFile original(source);
  int64_t pz_rows = 0, aid_vou_rows = 0;
  for (const std::string& table : VoucherTables(source)) {
    if (!Logged(log, "from [" + table + "]不能执行"))
      pz_rows += original.Count("select count(*) from " + table);
  }
  for (int k = 0; k <= 15; ++k) {
    const std::string table = (k < 10 ? "gl_trn0" : "gl_trn") + std::to_string(k);
    if (!Logged(log, "From " + table + " where id is not null")) {
      aid_vou_rows += original.Count("select count(*) from " + table + " where id is not null and id <> ''");
    }
  }
  const struct {
    const char* table;
    const char* created_by;
  } tables[] = {{"pz", "SQL=select * into pz from "},
                {"vesk_J4_aidInfo", "SQL=Create Table vesk_J4_aidInfo"},
                {"vesk_J4_aidVou", "SQL=select * into vesk_J4_aidVou"},
                {"vesk_J4_aidBal", "SQL=select * into vesk_J4_aidBal"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    EXPECT_EQ(copy.HasTable(t.table), !Logged(log, t.created_by));
  }
  if (copy.HasTable("pz")) {
    EXPECT_EQ(copy.Count("select count(*) from pz"), pz_rows);
  }
  if (copy.HasTable("vesk_J4_aidVou")) {
    EXPECT_EQ(copy.Count("select count(*) from vesk_J4_aidVou"), aid_vou_rows);
  }
}

// A job killed while it writes the tables leaves the working copy's journal behind; the next job
// into the same folders copies afresh, sets that journal aside and builds every table.
TEST_F(StorageJobTest, AfterAJobKilledDuringTheTablesTheNextJobIntoTheSameFoldersSucceeds) {
  const fs::path work = NewWorkFolder();
  const fs::path copy = work / "TempLateTemp" / "SqlCopy.Tmp";
  // The first write of the data file comes with the first table's commit; later ones, after some
  // tables are committed.
  for (const int kill_at : {1, 5, 12}) {
    SCOPED_TRACE(kill_at);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      vesk_test::FaultVfs vfs(/*as_default=*/true);
      vfs.WatchFilesEndingWith("SqlCopy.Tmp");
      vfs.KillAtWrite(kill_at);
      RunJob(work, sample_);
      _exit(3);  // the job ended before that write
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_TRUE(fs::exists(copy.string() + "-journal"));

    MorlintClearLog();
    EXPECT_EQ(RunJob(work, sample_).result, Restored());
    Unload();  // the next child must find the copy free
    const std::vector<std::string> log = HostLog();
    EXPECT_TRUE(log.empty()) << log.front();
    const DataFile restored(copy);
    EXPECT_EQ(restored.Rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    for (const char* table : {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"})
      EXPECT_TRUE(restored.HasTable(table)) << table;
    int64_t vouchers = 0;
    for (const std::string& table : VoucherTables(sample_))
      vouchers += DataFile(sample_).Count("select count(*) from " + table);
    EXPECT_EQ(restored.Count("select count(*) from pz"), vouchers);
  }
}

// The source's writer died in write-ahead-log mode: its last rows are only in acc.db-wal, which the
// job does not copy. The attach refuses the copy, and the job says why.
TEST_F(StorageJobTest, ASourceWithRowsInItsWriteAheadLogEndsWithZeroAndSaysWhy) {
  ASSERT_TRUE(
      vesk_test::CommitInWalModeAndDie(sample_, "INSERT INTO gl_trn00 (id) VALUES (100001), (100002)"));

  EXPECT_EQ(RunJob(NewWorkFolder(), sample_).result, "0");
  const std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind(std::string(kAttachFailed) + "Could not open new database 'VUDidi'.", 0), 0u)
      << log[0];
  EXPECT_NE(log[0].find("write-ahead-log mode"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("PRAGMA journal_mode=DELETE"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].rfind(kNoConnection, 0), 0u) << log[1];
}

}  // namespace
}  // namespace job_test

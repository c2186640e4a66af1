// Whole jobs through the real plug-in: the host's load of the shared object, DoIt on a sample data
// file, and what the host receives, logs and finds on disk afterwards. The manual clock makes the
// first tick (1000 ms) and the pause after a good restore (2000 ms) exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "ado/odbc_provider.h"
#include "loopback_port.h"
#include "oleaut/oleaut.h"
#include "plugin_job_fixture.h"
#include "rtl/codepage.h"
#include "test_locale.h"

namespace job_test {
namespace {

// The job sequence's outcomes, each from a fresh load of the plug-in.
TEST_F(JobTest, OutcomesOfTheJobSequence) {
  struct Case {
    const char* name;
    std::function<void(JobTest&, fs::path& source)> arrange;
    bool succeeds;
    uint64_t elapsed_ms;                    // the tick, plus the pause after a good restore
    std::vector<std::string> log_prefixes;  // each entry's beginning, in order
    std::vector<std::string> message_boxes = {};
    int64_t copy_bytes = -1;  // the working copy's size afterwards; -1: not looked at
  };
  std::unique_ptr<win::FaultInjectingFileSystem> faults;
  const fs::path elsewhere = scratch_.path() / "mastery";
  const Case cases[] = {
      {"every step succeeds", [](JobTest&, fs::path&) {}, true, 3000, {}},
      // The source's first file read delivers 5000 bytes and its second fails: the fifth pass
      // fails, the copy reports false and leaves four chunks, which the server refuses to attach.
      {"the copy fails in the middle",
       [&](JobTest&, fs::path&) {
         faults = std::make_unique<win::FaultInjectingFileSystem>();
         faults->WatchPathsEndingWith("sample.db");
         faults->ShortRead(1, 5000);
         faults->FailRead(2);
         win::SetFileSystemForTesting(faults.get());
       },
       false,
       1000,
       {kAttachFailed, kNoConnection},
       {},
       4 * 1025},
      // The working copy's writes are gathered into blocks of 256 KiB; the sample fits in one, written
      // when the copy is closed, after the copy has seen every pass succeed. That write takes all
      // but the last page: the copy is cut to nothing rather than left looking whole up to a page
      // boundary, and the server refuses it.
      {"the working copy's last write fails at its close",
       [&](JobTest&, fs::path& source) {
         const uintmax_t size = fs::file_size(source);
         ASSERT_LT(size, 256u << 10);
         faults = std::make_unique<win::FaultInjectingFileSystem>();
         faults->WatchPathsEndingWith("SqlCopy.Tmp");
         faults->ShortWrite(1, static_cast<uint32_t>(size - 4096));
         win::SetFileSystemForTesting(faults.get());
       },
       false,
       1000,
       {kAttachFailed, kNoConnection},
       {},
       0},
      {"the restore fails, the tables still run",
       [&](JobTest& test, fs::path& source) {
         source = test.scratch_.path() / "not-a-data-file";
         std::ofstream(source, std::ios::binary) << std::string(8192, 'x');
       },
       false,
       1000,
       {kAttachFailed, kNoConnection}},
      // A server string that names no database (the server takes master) and a folder whose path
      // holds "master": the tables' derived string names a folder that is not there, while the
      // restore used the right one.
      {"the tables fail after a good restore",
       [&](JobTest&, fs::path&) {
         fs::create_directories(elsewhere);
         SetInstanceSettings("Provider=EmbeddedSqlServer;Data Source=" + elsewhere.string(), std::nullopt);
       },
       false,
       3000,
       {kNoConnection}},
      {"a missing source",
       [&](JobTest& test, fs::path& source) { source = test.scratch_.path() / "no-such-file.db"; },
       false,
       1000,
       {std::string(kJobFailed) + "Cannot open file \""}},
      {"no instance library",
       [&](JobTest& test, fs::path&) { test.UseHost(std::nullopt); },
       false,
       1000,
       {std::string(kJobFailed) + "Operation aborted"},
       {"调用Vandrel.dll文件失败！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorlintClearLog();
    win::ClearShownMessageBoxes();
    UseHost(Vandrel::kBoth);
    SetInstanceSettings(ServerConnection(server_), std::nullopt);
    fs::path source = sample_;
    c.arrange(*this, source);
    const std::string source_bytes = ReadBytes(source);
    const fs::path work = NewWorkFolder();

    const Outcome outcome = RunJob(work, source);
    win::SetFileSystemForTesting(nullptr);
    faults.reset();
    Unload();

    EXPECT_EQ(outcome.result, c.succeeds ? Restored() : "0");
    EXPECT_EQ(outcome.elapsed_ms, c.elapsed_ms);
    const std::vector<std::string> log = HostLog();
    ASSERT_EQ(log.size(), c.log_prefixes.size()) << (log.empty() ? "" : log.front());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].rfind(c.log_prefixes[i], 0), 0u) << log[i];
    EXPECT_EQ(ReadBytes(source), source_bytes) << "the source is only read";
    std::vector<std::string> boxes;
    for (const win::MessageBoxRecord& box : win::ShownMessageBoxes()) boxes.push_back(box.text_utf8);
    EXPECT_EQ(boxes, c.message_boxes);
    if (c.copy_bytes >= 0) {
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(work / "TempLateTemp" / "SqlCopy.Tmp")), c.copy_bytes);
    }
    if (c.succeeds) {
      const DataFile restored(work / "TempLateTemp" / "SqlCopy.Tmp");
      for (const char* table : {"pz", "vesk_J4_aidInfo", "vesk_J4_aidVou", "vesk_J4_aidBal"}) {
        EXPECT_TRUE(restored.HasTable(table)) << table;
      }
    }
  }
}

// The attached working copy is held by the server: a second job into the same work folder cannot
// create its copy and ends before the restore; in another work folder it restores again.
TEST_F(JobTest, ASecondCallWithoutGetSqlHinstanceHandsBackTheFirstCallsString) {
  const fs::path first_work = NewWorkFolder();
  ASSERT_EQ(RunJob(first_work, sample_).result, Restored());
  const std::string first_copy = ReadBytes(first_work / "TempLateTemp" / "SqlCopy.Tmp");

  UseHost(Vandrel::kNeither);
  SetInstanceSettings(std::nullopt, std::nullopt);
  MorlintClearLog();
  EXPECT_EQ(RunJob(first_work, sample_).result, "0");
  std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind(std::string(kJobFailed) + "Cannot create file \"", 0), 0u) << log[0];
  EXPECT_EQ(ReadBytes(first_work / "TempLateTemp" / "SqlCopy.Tmp"), first_copy);

  MorlintClearLog();
  EXPECT_EQ(RunJob(NewWorkFolder(), sample_).result, Restored());
  EXPECT_TRUE(HostLog().empty()) << HostLog().front();
}

// A whole job under GBK: the work folder, the server's string (a Chinese folder, a password holding
// "Master") and a voucher-table name come in GBK, and the host receives the right UTF-16 in the result and in
// each log entry, with the plug-in's own module handle and level 3. The result variable's earlier string is
// released.
TEST_F(JobTest, AJobUnderGbkHandsTheHostRightUtf16WithThePluginsHandle) {
  VESK_USE_LOCALE(locale, "zh_CN.GBK");
  // Names of files and folders are bytes of the ANSI code page, as the plug-in hands them on.
  const fs::path server = scratch_.path() / "服务器";
  fs::create_directories(scratch_.path() / rtl::Ansi("服务器").str());
  const std::string connection =
      "Provider=EmbeddedSqlServer;Password=Master99;Data Source=" + server.string() +
      ";Initial Catalog=master";
  SetInstanceSettings(rtl::Ansi(connection).str(), std::nullopt);
  // 癩 is B0 5D in GBK; the table of another layout fails its append, and the entry names it.
  ExecOnFile(sample_,
             "create table \"gl_trn癩\" as select * from gl_trn03;"
             "create table \"gl_trn癩odd\" (a, b); insert into \"gl_trn癩odd\" values (1, 2);");
  const fs::path work = scratch_.path() / rtl::Ansi("工作").str();
  fs::create_directories(work / "TempLateTemp");
  Load();
  const int64_t strings_before = OleLiveStringCount();
  BSTR result = SysAllocStringLen(u"earlier", 7);

  do_it_(&result, 0, (work.string() + "/").c_str(), sample_.c_str(), 0);

  EXPECT_EQ(OleLiveStringCount(), strings_before + 1) << "the earlier string was not released";
  EXPECT_EQ(Utf8FromUtf16(result), "Provider=EmbeddedSqlServer;Password=Master99;Data Source=" +
                                       server.string() + ";Initial Catalog=vudidi");
  SysFreeString(result);
  ASSERT_EQ(MorlintLogCount(), 1);
  void* module = nullptr;
  int32_t level = 0;
  const char16_t* text = nullptr;
  ASSERT_TRUE(MorlintLogEntry(0, &module, &level, &text));
  EXPECT_EQ(module, plugin_);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(
      std::u16string(text),
      u"SQL=insert into PZ select * from [gl_trn癩odd]不能执行Column name or number of supplied values does "
      u"not match table definition");
  const DataFile restored(work / "TempLateTemp" / "SqlCopy.Tmp");
  const DataFile source(sample_);
  EXPECT_EQ(restored.Count("select count(*) from pz where id like 'V03%'"),
            2 * source.Count("select count(*) from gl_trn03 where id like 'V03%'"));
  EXPECT_EQ(restored.Count("select count(*) from vesk_J4_aidInfo where AidType = '项目'"),
            source.Count("select count(*) from fg_item where proj_code is not null and proj_name <> ''"));
}

TEST_F(JobTest, AConnectionStringHeldAtUnloadGoesBackToTheSharedMemoryManager) {
  const int64_t live_before_load = live_blocks_();
  Load();
  ASSERT_EQ(RunJob(NewWorkFolder(), sample_).result, Restored());
  EXPECT_GT(live_blocks_(), live_before_load) << "the plug-in holds the server's string";
  Unload();
  EXPECT_FALSE(IsMapped(VESK_PLUGIN_PATH));
  EXPECT_EQ(live_blocks_(), live_before_load);
}

// A SQL Server string of the instance library reaches FreeTDS, where no server answers: the first
// string names a port that accepts and hangs up, the fallback one a port that refuses. The job ends
// with "0" and the driver's words for the fallback, within the login time-out, and shows no password.
TEST_F(JobTest, ASqlServerThatIsNotThereEndsTheJobInTheDriversWords) {
  const std::vector<std::string> drivers = ado::InstalledOdbcDrivers();
  if (std::find(drivers.begin(), drivers.end(), "FreeTDS") == drivers.end()) {
    GTEST_SKIP() << "the ODBC driver FreeTDS is not installed (scripts/install-deps.sh installs it)";
  }
  const char* saved_driver = getenv("VESK_ODBC_DRIVER");
  const std::optional<std::string> saved =
      saved_driver ? std::optional<std::string>(saved_driver) : std::nullopt;
  setenv("VESK_ODBC_DRIVER", "FreeTDS", 1);
  const vesk_test::LoopbackPort hang_up(vesk_test::LoopbackPort::Kind::kHangUp);
  const vesk_test::LoopbackPort closed(vesk_test::LoopbackPort::Kind::kClosed);
  auto sql_server = [](int port) {
    return "Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;User ID=sa;Initial "
           "Catalog=master;Data Source=127.0.0.1," +
           std::to_string(port) + ";Connect Timeout=5";
  };
  SetInstanceSettings(sql_server(hang_up.port()), sql_server(closed.port()));

  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = RunJob(NewWorkFolder(), sample_);
  const auto took = std::chrono::steady_clock::now() - start;
  saved ? setenv("VESK_ODBC_DRIVER", saved->c_str(), 1) : unsetenv("VESK_ODBC_DRIVER");

  EXPECT_EQ(outcome.result, "0");
  EXPECT_EQ(HostLog(),
            std::vector<std::string>{std::string(kJobFailed) +
                                     "Unable to connect: Adaptive Server is unavailable or does not exist"});
  EXPECT_EQ(hang_up.accepted(), 1) << "the first string was tried once";
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace job_test

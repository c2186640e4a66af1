// The restore step on a job window: the instance library's strings and the two connection
// attempts, the removal of an older VUDIDI, the attach and its failures, and the clean-up.
#include <gtest/gtest.h>

#include <fstream>

#include "MorlintDLL.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "win/module.h"
#include "window_fixtures.h"

namespace job_test {
namespace {

// The label already carries this caption when the instance library turns out to be missing, so the
// step sets it before looking for the library.
constexpr const char* kRestoreCaption = "还原数据库文件......";
constexpr const char* kAttachFailed = "不能还原数据库，创建失败";

// Gives a test a server folder and a sample data file under scratch_. A job then runs in a fixed
// order: UseHost picks the instance library, SetInstanceSettings the strings it hands out,
// NewWindow and PlaceWorkingCopy prepare the window, and RestoreDatabase is the step under test. A
// second job in the same test meets the VUDidi that the first one attached.
class RestoreTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(server_);
    // 64 voucher rows put 4 rows into gl_trn00, and the 160 of the larger sample below put 10
    // there, so the count tells which file is attached.
    sample_db::Write(sample_.string(), {.voucher_rows = 64, .item_rows = 8});
  }

  // A host installation with that variant of the instance library, standing in as the host program.
  HostInstallation UseHost(std::optional<Vandrel> variant, const std::string& folder) {
    HostInstallation host(scratch_.path() / folder, variant);
    win::SetExecutablePathForTesting(host.program.string());
    return host;
  }

  // The database names the server's catalogue holds.
  std::vector<std::string> Databases() const {
    return ServerValues(ServerConnection(server_), "select name from sysdatabases", "name");
  }
  // Connects as "vudidi" although the database is attached as VUDidi, which works as long as the
  // server ignores letter case. An empty or non-numeric result makes at(0) or stoll throw, and the
  // test fails.
  int64_t RestoredVouchers() const {
    return std::stoll(
        ServerValues(ServerConnection(server_, "vudidi"), "select count(*) as n from gl_trn00", "n").at(0));
  }

  // Members are initialised in the order of their declaration, so server_ has to stand before
  // good_, which is built from it.
  const fs::path server_ = scratch_.path() / "server";
  const fs::path sample_ = scratch_.path() / "sample.db";
  const std::string good_ = ServerConnection(server_);
  const std::string bad_ = ServerConnection(scratch_.path() / "no-such-server");
};

TEST_F(RestoreTest, AttachesTheWorkingCopyAsVUDidiWithTheFirstStringAndCleansUp) {
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(good_, bad_);
  TForm_DealWithDAZ& window = NewWindow();
  PlaceWorkingCopy(window, sample_, scratch_.path() / "work");

  EXPECT_TRUE(window.RestoreDatabase());

  EXPECT_EQ(Utf8(window.RzLabel_ShowInfo->Caption()), kRestoreCaption);
  EXPECT_EQ(Utf8(SqlConnectionString()), good_) << "ShowSqlinstance must not have been called";
  EXPECT_FALSE(window.FTargetConnection->Connected());
  EXPECT_EQ(window.Progress_Step->Percent(), 100);
  EXPECT_FALSE(IsMapped(host.library));
  EXPECT_TRUE(HostLog().empty());
  EXPECT_EQ(RestoredVouchers(), 4);
}

// The first job after loading has no earlier string; a later one may reuse the one obtained before.
TEST_F(RestoreTest, ConnectionStringsFromBothFunctionsOneOrNone) {
  struct Case {
    const char* name;
    Vandrel variant;
    std::optional<std::string> main, fallback;
    std::string earlier;  // SqlConnectionString when the step starts
    bool attaches;        // true: the step returns true; false: the second attempt's error leaves it
    std::string after;    // SqlConnectionString afterwards
  };
  // The rows follow two attempts. If GetSqlHinstance exists, its result replaces the earlier
  // string even when it is null: the last row starts with good_ and ends empty. If it is missing,
  // the first attempt uses the earlier string. After a failure ShowSqlinstance may supply another
  // one; without it the second attempt fails on the same string, and that error leaves the step.
  const Case cases[] = {
      {"first fails, fallback works", Vandrel::kBoth, bad_, good_, "", true, good_},
      {"first fails, no ShowSqlinstance: the same string again", Vandrel::kGetOnly, bad_, good_, "", false,
       bad_},
      {"no GetSqlHinstance, first job: the empty string fails, fallback works", Vandrel::kShowOnly, bad_,
       good_, "", true, good_},
      {"no GetSqlHinstance, later job: the earlier string", Vandrel::kShowOnly, bad_, bad_, good_, true,
       good_},
      {"neither function, first job", Vandrel::kNeither, good_, good_, "", false, ""},
      {"GetSqlHinstance leaves its variable null", Vandrel::kGetOnly, std::nullopt, good_, good_, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostInstallation host = UseHost(c.variant, "host" + std::to_string(n));
    SetInstanceSettings(c.main, c.fallback);
    // The string outlives the window, so every row sets it anew. Otherwise the "neither function"
    // row would start with the good_ left by the row before it, and would attach instead of
    // throwing.
    SqlConnectionString() = rtl::Ansi(c.earlier);
    TForm_DealWithDAZ& window = NewWindow();
    PlaceWorkingCopy(window, sample_, scratch_.path() / ("work" + std::to_string(n++)));

    if (c.attaches) {
      EXPECT_TRUE(window.RestoreDatabase());
      EXPECT_EQ(window.Progress_Step->Percent(), 100);
    } else {
      EXPECT_THROW(window.RestoreDatabase(), rtl::Exception);
      EXPECT_EQ(window.Progress_Step->Percent(), 0) << "no statement block, no clean-up of the bar";
    }
    EXPECT_EQ(Utf8(SqlConnectionString()), c.after);
    EXPECT_FALSE(window.FTargetConnection->Connected());
    EXPECT_FALSE(IsMapped(host.library));
    EXPECT_TRUE(HostLog().empty());
  }
}

// Without a fallback the instance library hands the first string back again, so the second attempt's
// error, which the job sequence logs, names what is wrong with that string.
TEST_F(RestoreTest, AWrongFirstStringWithoutAFallbackFailsWithItsOwnCause) {
  std::ofstream(scratch_.path() / "a-file") << "not a folder";
  struct Case {
    std::string main;
    std::string cause;
  };
  const Case cases[] = {
      {bad_, "SQL Server does not exist or access denied"},
      {ServerConnection(scratch_.path() / "a-file"), "SQL Server does not exist or access denied"},
      {"Provider=NoSuchProvider;Data Source=x;Initial Catalog=master",
       "Provider 'NoSuchProvider' cannot be found"},
      {"", "The connection string is empty"},
  };
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    SetInstanceSettings(c.main, std::nullopt);
    TForm_DealWithDAZ& window = NewWindow();
    PlaceWorkingCopy(window, sample_, scratch_.path() / ("work" + std::to_string(n++)));
    try {
      window.RestoreDatabase();
      ADD_FAILURE() << "the step returned";
    } catch (const rtl::Exception& error) {
      EXPECT_NE(Utf8(error.Message()).find(c.cause), std::string::npos) << Utf8(error.Message());
    }
    EXPECT_EQ(Utf8(SqlConnectionString()), c.main);
  }
}

// With no library to load, the step shows a message and raises EAbort, leaving the connection
// string, the target connection, the progress bar and the log as they were.
TEST_F(RestoreTest, WithoutTheInstanceLibraryUnderTheHostProgramsFolderShowsTheMessageAndAborts) {
  // A library in the current folder does not count: only the host program's folder does.
  const HostInstallation elsewhere(scratch_.path() / "cwd", Vandrel::kBoth);
  const HostInstallation host = UseHost(std::nullopt, "host");
  // The current folder belongs to the whole process, so it is put back before the checks.
  // ADD_FAILURE does not leave the test, so the folder is restored even if the step returns.
  const fs::path previous = fs::current_path();
  fs::current_path(elsewhere.program.parent_path());
  // Both strings work, so a library wrongly picked up from the current folder would let the
  // restore succeed and be noticed.
  SetInstanceSettings(good_, good_);
  SqlConnectionString() = "earlier";
  TForm_DealWithDAZ& window = NewWindow();
  PlaceWorkingCopy(window, sample_, scratch_.path() / "work");

  try {
    window.RestoreDatabase();
    ADD_FAILURE() << "the step returned";
  } catch (const rtl::EAbort& error) {
    EXPECT_EQ(Utf8(error.Message()), "Operation aborted");
  }
  fs::current_path(previous);

  EXPECT_EQ(ShownMessages(), std::vector<std::string>{"调用Vandrel.dll文件失败！"});
  EXPECT_EQ(Utf8(window.RzLabel_ShowInfo->Caption()), kRestoreCaption);
  EXPECT_EQ(SqlConnectionString().str(), "earlier");
  EXPECT_TRUE(window.FTargetConnection->ConnectionString().empty());
  EXPECT_EQ(window.Progress_Step->Percent(), 0);
  EXPECT_TRUE(HostLog().empty());
}

// Both jobs use the same server, so the second finds the VUDidi of the first. A count of 10
// instead of 4 shows that the larger file took the old one's place.
TEST_F(RestoreTest, AnExistingVUDIDIIsTakenOfflineDroppedAndReplaced) {
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(good_, std::nullopt);
  TForm_DealWithDAZ& first = NewWindow();
  PlaceWorkingCopy(first, sample_, scratch_.path() / "work1");
  ASSERT_TRUE(first.RestoreDatabase());
  const fs::path first_copy = rtl::AnsiToUtf8(first.FTempFile.view());

  const fs::path larger = scratch_.path() / "larger.db";
  sample_db::Write(larger.string(), {.voucher_rows = 160, .item_rows = 8});
  TForm_DealWithDAZ& second = NewWindow();
  PlaceWorkingCopy(second, larger, scratch_.path() / "work2");
  EXPECT_TRUE(second.RestoreDatabase());

  EXPECT_TRUE(HostLog().empty());
  EXPECT_EQ(RestoredVouchers(), 10);
  // An offline database's file stays where it was when the database is dropped.
  EXPECT_TRUE(fs::exists(first_copy));
  EXPECT_EQ(ReadBytes(first_copy), ReadBytes(sample_));
}

// The old database is removed before the attach is tried, so a failed attach leaves the server
// without a VUDIDI. The first row removes the one attached here; the later rows start with none,
// which the step accepts as well.
TEST_F(RestoreTest, AFailedAttachIsLoggedAfterTheOldDatabaseIsGone) {
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(good_, std::nullopt);
  TForm_DealWithDAZ& earlier = NewWindow();
  PlaceWorkingCopy(earlier, sample_, scratch_.path() / "earlier");
  ASSERT_TRUE(earlier.RestoreDatabase());

  const std::string sample_bytes = ReadBytes(sample_);
  const struct {
    const char* name;
    std::string bytes;  // the working copy's content; nullopt-like "missing" below
    bool missing;
  } cases[] = {
      {"missing working copy", "", true},
      {"incomplete working copy", sample_bytes.substr(0, sample_bytes.size() / 2), false},
      {"no data file", std::string(4096, 'x'), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries add up across the rows: without the clearing, the second row would find two where it
    // expects one.
    MorlintClearLog();
    TForm_DealWithDAZ& window = NewWindow();
    const fs::path work = scratch_.path() / ("work" + std::to_string(n++));
    PlaceWorkingCopy(window, {}, work);
    if (!c.missing) {
      std::ofstream(rtl::AnsiToUtf8(window.FTempFile.view()), std::ios::binary) << c.bytes;
    }

    EXPECT_FALSE(window.RestoreDatabase());

    const std::vector<std::string> log = HostLog();
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the entry begins
    // with the text.
    EXPECT_EQ(log[0].rfind(kAttachFailed, 0), 0u) << log[0];
    EXPECT_GT(log[0].size(), std::string(kAttachFailed).size()) << "the provider's message follows";
    EXPECT_FALSE(window.FTargetConnection->Connected());
    // A failed attach still takes the bar to 100, while a failed second connection attempt leaves
    // it at 0.
    EXPECT_EQ(window.Progress_Step->Percent(), 100);
    EXPECT_FALSE(IsMapped(host.library));
    // Upper-casing the names catches every spelling, the VUDidi that the step attaches as well as
    // VUDIDI.
    for (const std::string& name : Databases())
      EXPECT_NE(rtl::AnsiToUtf8(rtl::AnsiUpperCase(name).view()), "VUDIDI");
  }
}

// On a server that tells letter case apart, the catalogue query misses the VUDidi of an earlier
// job, so nothing is removed and the attach finds the name taken.
TEST_F(RestoreTest, ACaseSensitiveServerKeepsTheEarlierVUDidiAndRefusesTheAttach) {
  std::ofstream(server_ / "server.conf") << "collation = case-sensitive\n";
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(good_, std::nullopt);
  TForm_DealWithDAZ& earlier = NewWindow();
  PlaceWorkingCopy(earlier, sample_, scratch_.path() / "earlier");
  ASSERT_TRUE(earlier.RestoreDatabase());

  TForm_DealWithDAZ& window = NewWindow();
  PlaceWorkingCopy(window, sample_, scratch_.path() / "work");
  EXPECT_FALSE(window.RestoreDatabase());

  const std::vector<std::string> log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind(std::string(kAttachFailed) + "Database 'VUDidi' already exists", 0), 0u) << log[0];
  // The catalogue still names the earlier job's file, so the refused attach did not replace it.
  EXPECT_EQ(ServerValues(ServerConnection(server_), "select filename from sysdatabases where name = 'VUDidi'",
                         "filename"),
            std::vector<std::string>{rtl::AnsiToUtf8(earlier.FTempFile.view())});
}

// In an SQL literal a quote has to be doubled: it's is written it''s, and the two quotes of
// o''clock become four. A colon before a word, as in ":name", can be taken for a query parameter.
// Comparing the catalogue's filename with FTempFile shows that the path arrived unchanged.
TEST_F(RestoreTest, AttachesExactlyTheFileWhosePathHoldsQuotesOrColons) {
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(good_, std::nullopt);
  for (const char* folder : {"it's", "o''clock", "a:b :name"}) {
    SCOPED_TRACE(folder);
    TForm_DealWithDAZ& window = NewWindow();
    PlaceWorkingCopy(window, sample_, scratch_.path() / folder);
    EXPECT_TRUE(window.RestoreDatabase());
    // The message is built only when the check fails, so front() is not called on an empty log.
    EXPECT_TRUE(HostLog().empty()) << HostLog().front();
    EXPECT_EQ(RestoredVouchers(), 4);
    EXPECT_EQ(ServerValues(good_, "select filename from sysdatabases where name = 'VUDidi'", "filename"),
              std::vector<std::string>{rtl::AnsiToUtf8(window.FTempFile.view())});
  }
}

// Loads of a library are counted: the test holds one, the step adds and releases its own, and
// FreeLibrary below drops the last. With bad_ and no fallback the step ends in an exception, so
// this covers the release on that path.
TEST_F(RestoreTest, ALibraryTheHostHoldsStaysLoaded) {
  const HostInstallation host = UseHost(Vandrel::kBoth, "host");
  SetInstanceSettings(bad_, std::nullopt);
  win::HMODULE held = win::LoadLibrary(host.library.c_str());
  ASSERT_NE(held, nullptr) << win::LastLoadError();
  TForm_DealWithDAZ& window = NewWindow();
  PlaceWorkingCopy(window, sample_, scratch_.path() / "work");

  EXPECT_THROW(window.RestoreDatabase(), rtl::Exception);

  EXPECT_TRUE(IsMapped(host.library)) << "the step released the library once, no more";
  win::FreeLibrary(held);
  EXPECT_FALSE(IsMapped(host.library));
}

}  // namespace
}  // namespace job_test

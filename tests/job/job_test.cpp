// Whole jobs through the real plug-in: the host's load of the shared object, DoIt on a sample data
// file, and what the host receives, logs and finds on disk afterwards. The manual clock makes the
// first tick (1000 ms) and the pause after a good restore (2000 ms) exact.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "plugin_job_fixture.h"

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
  };
  std::unique_ptr<win::FaultInjectingFileSystem> faults;
  const fs::path elsewhere = scratch_.path() / "mastery";
  const Case cases[] = {
      {"every step succeeds", [](JobTest&, fs::path&) {}, true, 3000, {}},
      // The third write of the working copy fails: the copy reports false and leaves a truncated
      // file, which the server refuses to attach.
      {"the copy fails in the middle",
       [&](JobTest&, fs::path&) {
         faults = std::make_unique<win::FaultInjectingFileSystem>();
         faults->WatchPathsEndingWith("SqlCopy.Tmp");
         faults->FailWrite(3);
         win::SetFileSystemForTesting(faults.get());
       },
       false,
       1000,
       {kAttachFailed, kNoConnection}},
      {"the restore fails, the tables still run",
       [&](JobTest& test, fs::path& source) {
         source = test.scratch_.path() / "not-a-data-file";
         std::ofstream(source, std::ios::binary) << std::string(8192, 'x');
       },
       false,
       1000,
       {kAttachFailed, kNoConnection}},
      // A server folder whose path holds "master": the tables' derived string names a folder that
      // is not there, while the restore used the right one.
      {"the tables fail after a good restore",
       [&](JobTest&, fs::path&) {
         fs::create_directories(elsewhere);
         SetInstanceSettings(ServerConnection(elsewhere), std::nullopt);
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

TEST_F(JobTest, AConnectionStringHeldAtUnloadGoesBackToTheSharedMemoryManager) {
  const int64_t live_before_load = live_blocks_();
  Load();
  ASSERT_EQ(RunJob(NewWorkFolder(), sample_).result, Restored());
  EXPECT_GT(live_blocks_(), live_before_load) << "the plug-in holds the server's string";
  Unload();
  EXPECT_FALSE(IsMapped(VESK_PLUGIN_PATH));
  EXPECT_EQ(live_blocks_(), live_before_load);
}

}  // namespace
}  // namespace job_test

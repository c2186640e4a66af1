// The fault seam: a FaultInjectingFileSystem installed for the process fails, shortens or starves
// chosen reads and writes of watched files, and leaves every other file alone.
#include <gtest/gtest.h>

#include <vector>

#include "file_fixtures.h"
#include "win/file.h"

namespace {

using win::FaultInjectingFileSystem;
using win::FileAccess;
using win::FileCreation;
using win::FileErrorCode;
using win::FileShare;

// Shares nothing, so a file opened here has to be closed before it can be opened again through
// win::CreateFile.
win::HANDLE OpenForReading(const std::string& path) {
  return win::CreateFile(path.c_str(), FileAccess::kRead, FileShare::kNone, FileCreation::kOpenExisting);
}
win::HANDLE Create(const std::string& path) {
  return win::CreateFile(path.c_str(), FileAccess::kReadWrite, FileShare::kNone, FileCreation::kCreateAlways);
}

// Interleaves reads of a watched and an unwatched file. The calls on data.src give "ab", then the
// planned failure, then "cd"; the two reads of other.dat in between must not use up the count.
TEST(FileFaults, TheNthReadOfAWatchedFileFailsAndMovesNothing) {
  ScratchFolder folder;
  WriteWholeFile(folder / "data.src", "abcdef");
  WriteWholeFile(folder / "other.dat", "uvwxyz");
  FaultInjectingFileSystem faults;
  faults.WatchPathsEndingWith(".src");
  faults.FailRead(2);
  // Declared after faults and so destroyed before it: the process's file system is reset while the
  // object it points to still exists. The other tests here keep the same order.
  ScopedFileSystem installed(faults);

  const win::HANDLE watched = OpenForReading(folder / "data.src");
  const win::HANDLE other = OpenForReading(folder / "other.dat");
  char buffer[2];
  uint32_t done = 0;
  ASSERT_TRUE(win::ReadFile(watched, buffer, 2, done));
  ASSERT_TRUE(win::ReadFile(other, buffer, 2, done));  // not watched, not counted
  ASSERT_TRUE(win::ReadFile(other, buffer, 2, done));
  EXPECT_FALSE(win::ReadFile(watched, buffer, 2, done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(win::LastFileError().code, FileErrorCode::kIoDevice);
  EXPECT_EQ(win::LastFileErrorText(), "The request could not be performed because of an I/O device error.");
  ASSERT_TRUE(win::ReadFile(watched, buffer, 2, done));
  EXPECT_EQ(std::string(buffer, done), "cd");  // the failed read took nothing
  // The failed read counts as well, which makes three for data.src; the two reads of other.dat are
  // left out.
  EXPECT_EQ(faults.Reads(), 3);
  EXPECT_EQ(faults.OpenWatchedFiles(), 1);
  win::CloseHandle(watched);
  win::CloseHandle(other);
  EXPECT_EQ(faults.OpenWatchedFiles(), 0);
}

// Every case writes "12345" three times under one fault plan, then compares what each call
// reported with what the file holds.
TEST(FileFaults, WriteFaultsLeaveExactlyWhatReachedTheFile) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*plan)(FaultInjectingFileSystem&);
    std::vector<bool> succeeds;  // per write of "12345"
    std::vector<uint32_t> done;  // bytes each write reports
    // Compared only when a write is expected to fail, so kSuccess in the short-write row is just a
    // filler.
    FileErrorCode error;         // of the failing write
    std::string on_disk;
  };
  const Case cases[] = {
      {"second write fails",
       [](FaultInjectingFileSystem& f) { f.FailWrite(2); },
       {true, false, true},
       {5, 0, 5},
       FileErrorCode::kIoDevice,
       "1234512345"},
      {"second write finds the disk full",
       [](FaultInjectingFileSystem& f) {
         f.FailWrite(2, {FileErrorCode::kDiskFull, 28});
       },
       {true, false, true},
       {5, 0, 5},
       FileErrorCode::kDiskFull,
       "1234512345"},
      {"second write is short",
       [](FaultInjectingFileSystem& f) { f.ShortWrite(2, 3); },
       {true, true, true},
       {5, 3, 5},
       FileErrorCode::kSuccess,
       "1234512312345"},
      {"room for seven bytes",
       [](FaultInjectingFileSystem& f) { f.LimitDiskSpace(7); },
       {true, true, false},
       {5, 2, 0},
       FileErrorCode::kDiskFull,
       "1234512"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingFileSystem faults;
    faults.WatchPathsEndingWith("copy.tmp");
    c.plan(faults);
    ScopedFileSystem installed(faults);
    const win::HANDLE file = Create(folder / "copy.tmp");
    ASSERT_NE(file, win::kInvalidHandleValue);
    // Each write starts again with the full "12345"; the rest of a short one is not sent again.
    // With room for seven bytes the writes report 5, 2 and 0, leaving "1234512". With the second
    // write cut to 3 bytes they report 5, 3 and 5, leaving "1234512312345".
    for (size_t i = 0; i < c.succeeds.size(); ++i) {
      // No row expects 99, so a write that leaves the count untouched is noticed.
      uint32_t done = 99;
      EXPECT_EQ(win::WriteFile(file, "12345", 5, done), c.succeeds[i]) << "write " << i + 1;
      EXPECT_EQ(done, c.done[i]) << "write " << i + 1;
      if (!c.succeeds[i]) {
        EXPECT_EQ(win::LastFileError().code, c.error);
      }
    }
    win::CloseHandle(file);
    EXPECT_EQ(ReadWholeFile(folder / "copy.tmp"), c.on_disk);
    // Failed and shortened writes are counted like full ones.
    EXPECT_EQ(faults.Writes(), 3);
  }
}

// No suffix is set here, and the operations on both files are reported. Reads and writes are
// numbered separately, so the sequence is read 1, write 1, read 2.
TEST(FileFaults, TheObserverSeesEachCountedOperationBeforeItRuns) {
  ScratchFolder folder;
  WriteWholeFile(folder / "data.src", "abc");
  FaultInjectingFileSystem faults;
  std::vector<std::pair<FaultInjectingFileSystem::Operation, int>> seen;
  faults.SetObserver([&seen](FaultInjectingFileSystem::Operation operation, int number) {
    seen.emplace_back(operation, number);
  });
  {
    ScopedFileSystem installed(faults);
    const win::HANDLE source = OpenForReading(folder / "data.src");
    const win::HANDLE copy = Create(folder / "copy.tmp");
    char buffer[8];
    uint32_t done = 0;
    win::ReadFile(source, buffer, sizeof buffer, done);
    // The 3 bytes just read are the length to write; the same variable then receives the number
    // written.
    win::WriteFile(copy, buffer, done, done);
    // This read is at the end of the file and brings no bytes, yet it is counted as read 2.
    win::ReadFile(source, buffer, sizeof buffer, done);
    win::CloseHandle(copy);
    win::CloseHandle(source);
  }
  using Op = FaultInjectingFileSystem::Operation;
  const std::vector<std::pair<Op, int>> expected = {{Op::kRead, 1}, {Op::kWrite, 1}, {Op::kRead, 2}};
  EXPECT_EQ(seen, expected);

  // Removed again, the plan touches nothing.
  const win::HANDLE source = OpenForReading(folder / "data.src");
  char buffer[8];
  uint32_t done = 0;
  EXPECT_TRUE(win::ReadFile(source, buffer, sizeof buffer, done));
  win::CloseHandle(source);
  // The read just made would have been the third, but it came after the scope had uninstalled
  // faults, so the count stays at 2.
  EXPECT_EQ(faults.Reads(), 2);
}

}  // namespace

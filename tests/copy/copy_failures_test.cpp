// The working copy's failures: an open or a create that fails raises the file stream's error and
// touches nothing it must not; a failure inside the loop ends the copy with false and both files
// closed, the chunks before it on disk.
#include <functional>
#include <optional>

#include "copy_fixture.h"
#include "rtl/exceptions.h"

namespace {

enum class Raised { kOpenError, kCreateError };

const std::string kSharing =
    "The process cannot access the file because it is being used by another process.";

TEST_F(CopyTest, FailedOpensAndCreatesRaiseAndLeaveTheFilesAsTheyWere) {
  const std::string source_bytes = PatternBytes(3000, 1);
  const std::string older_copy = PatternBytes(2000, 2);
  struct Case {
    const char* name;
    std::string source;
    std::string working_copy;
    std::function<std::optional<win::HANDLE>()> hold;  // what someone else holds meanwhile
    Raised raised;
    std::string message;
  };
  const std::string missing_source = folder_ / "missing.mdf";
  const std::string no_folder_copy = folder_ / "NoSuchFolder/SqlCopy.Tmp";
  auto hold = [](const std::string& path) {
    return [path]() -> std::optional<win::HANDLE> {
      return win::CreateFile(path.c_str(), win::FileAccess::kRead, win::FileShare::kNone,
                             win::FileCreation::kOpenExisting);
    };
  };
  auto nothing = []() -> std::optional<win::HANDLE> { return std::nullopt; };
  const Case cases[] = {
      {"missing source", missing_source, working_copy_, nothing, Raised::kOpenError,
       "Cannot open file \"" + missing_source + "\". The system cannot find the file specified."},
      {"missing working folder", source_, no_folder_copy, nothing, Raised::kCreateError,
       "Cannot create file \"" + no_folder_copy + "\". The system cannot find the path specified."},
      {"source held elsewhere", source_, working_copy_, hold(source_), Raised::kOpenError,
       "Cannot open file \"" + source_ + "\". " + kSharing},
      {"working copy held elsewhere", source_, working_copy_, hold(working_copy_), Raised::kCreateError,
       "Cannot create file \"" + working_copy_ + "\". " + kSharing},
      {"working copy is the source", source_, source_, nothing, Raised::kCreateError,
       "Cannot create file \"" + source_ + "\". " + kSharing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(source_, source_bytes);
    WriteWholeFile(working_copy_, older_copy);
    const std::optional<win::HANDLE> held = c.hold();
    if (held) {
      ASSERT_NE(*held, win::kInvalidHandleValue);
    }
    std::string message = "nothing raised";
    try {
      Copy(c.source, c.working_copy);
    } catch (const rtl::EFOpenError& error) {
      message = (c.raised == Raised::kOpenError ? "" : "open error: ") + error.Message().str();
    } catch (const rtl::EFCreateError& error) {
      message = (c.raised == Raised::kCreateError ? "" : "create error: ") + error.Message().str();
    }
    EXPECT_EQ(message, c.message);
    if (held) win::CloseHandle(*held);
    EXPECT_TRUE(ReadWholeFile(source_) == source_bytes);
    EXPECT_TRUE(ReadWholeFile(working_copy_) == older_copy);
    EXPECT_FALSE(FileExists(no_folder_copy));
    EXPECT_TRUE(Released(source_));  // the step closed what it had opened
    EXPECT_TRUE(Released(working_copy_));
  }
}

// The files underneath move whole blocks, so a fault of the nth file read or write meets the pass
// that needs that block: a read of the block the pass starts or runs into, a write of the block the
// pass fills. What reached the file before stays.
TEST_F(CopyTest, AFailureInsideTheLoopEndsItWithFalseKeepingWhatReachedTheFile) {
  const int64_t size = 3 * kBlock + 10;
  const std::string bytes = PatternBytes(static_cast<size_t>(size), 5);
  const int64_t into_second_block = kBlock / kChunk + 1;     // the pass that reads past kBlock
  const int64_t fills_first_block = PassesFor(kBlock);       // the pass whose write reaches kBlock
  const int64_t fills_second_block = PassesFor(2 * kBlock);  // and 2 * kBlock
  const int64_t before_second_block = (into_second_block - 1) * kChunk;
  struct Case {
    const char* name;
    std::function<void(win::FaultInjectingFileSystem&)> plan;
    int64_t failing_pass;
    int64_t kept;  // bytes in the working copy afterwards
  };
  const Case cases[] = {
      {"second block read fails", [](auto& f) { f.FailRead(2); }, into_second_block, before_second_block},
      {"second block read delivers nothing", [](auto& f) { f.ShortRead(2, 0); }, into_second_block,
       before_second_block},
      {"first block write fails", [](auto& f) { f.FailWrite(1); }, fills_first_block, 0},
      {"second block write fails", [](auto& f) { f.FailWrite(2); }, fills_second_block, kBlock},
      {"second block write finds the disk full",
       [](auto& f) {
         f.FailWrite(2, {win::FileErrorCode::kDiskFull, 28});
       },
       fills_second_block, kBlock},
      {"second block write is short", [](auto& f) { f.ShortWrite(2, 500); }, fills_second_block,
       kBlock + 500},
      {"the disk fills during the second block write", [](auto& f) { f.LimitDiskSpace(kBlock + 3000); },
       fills_second_block, kBlock + 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(source_, bytes);
    window_.reset(new TForm_DealWithDAZ(vcl::Application));
    window_->StartTimer->SetEnabled(false);
    win::FaultInjectingFileSystem files;
    c.plan(files);
    bool copied = true;
    {
      ScopedFileSystem installed(files);
      StreamCalls passes;
      copied = Copy(source_, working_copy_);
      EXPECT_EQ(passes.Reads(), c.failing_pass);  // the loop stopped at the failing pass
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(files.OpenWatchedFiles(), 0);
    EXPECT_TRUE(Released(source_));
    EXPECT_TRUE(Released(working_copy_));
    EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes.substr(0, static_cast<size_t>(c.kept)));
    EXPECT_TRUE(ReadWholeFile(source_) == bytes);
    EXPECT_EQ(window_->Progress_Step->PartsComplete(),
              static_cast<raize::TUnsignedLongint>((c.failing_pass - 1) * kChunk));
    EXPECT_EQ(window_->Progress_Step->TotalParts(), static_cast<raize::TUnsignedLongint>(size));
  }
}

// The last gathered block is written when the working copy is closed, after the loop has seen every
// write succeed: the copy reports true, and a failure of that write leaves an empty file, which no
// restore takes for a whole copy.
TEST_F(CopyTest, AFailedLastWriteAtTheCloseLeavesAnEmptyWorkingCopy) {
  struct Case {
    const char* name;
    int64_t size;
    std::function<void(win::FaultInjectingFileSystem&)> plan;
  };
  const Case cases[] = {
      {"a source within one block, its only write fails", 3000, [](auto& f) { f.FailWrite(1); }},
      {"the last of three blocks fails", 2 * kBlock + 3000, [](auto& f) { f.FailWrite(3); }},
      {"the last block is short", 2 * kBlock + 3000, [](auto& f) { f.ShortWrite(3, 1000); }},
      {"the disk fills during the last block", 2 * kBlock + 3000,
       [](auto& f) { f.LimitDiskSpace(2 * kBlock + 2999); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(source_, PatternBytes(static_cast<size_t>(c.size), 6));
    win::FaultInjectingFileSystem files;
    files.WatchPathsEndingWith("SqlCopy.Tmp");
    c.plan(files);
    bool copied = false;
    {
      ScopedFileSystem installed(files);
      copied = Copy(source_, working_copy_);
    }
    EXPECT_TRUE(copied);
    EXPECT_EQ(files.Writes(), BlocksFor(c.size));
    EXPECT_EQ(FileSizeOf(working_copy_), 0);
    EXPECT_TRUE(Released(source_));
    EXPECT_TRUE(Released(working_copy_));
  }
}

}  // namespace

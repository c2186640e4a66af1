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

TEST_F(CopyTest, AFailureInsideTheLoopEndsItWithFalseKeepingTheChunksBefore) {
  const int64_t size = 10 * kChunk + 10;
  const std::string bytes = PatternBytes(static_cast<size_t>(size), 5);
  struct Case {
    const char* name;
    std::function<void(win::FaultInjectingFileSystem&)> plan;
    int64_t kept;  // bytes in the working copy afterwards
  };
  const Case cases[] = {
      {"third read fails", [](auto& f) { f.FailRead(3); }, 2 * kChunk},
      {"third read delivers nothing", [](auto& f) { f.ShortRead(3, 0); }, 2 * kChunk},
      {"third write fails", [](auto& f) { f.FailWrite(3); }, 2 * kChunk},
      {"third write finds the disk full",
       [](auto& f) {
         f.FailWrite(3, {win::FileErrorCode::kDiskFull, 28});
       },
       2 * kChunk},
      {"third write is short", [](auto& f) { f.ShortWrite(3, 500); }, 2 * kChunk + 500},
      {"the disk fills during the third write", [](auto& f) { f.LimitDiskSpace(3000); }, 3000},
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
      copied = Copy(source_, working_copy_);
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(files.Reads(), 3);  // the loop stopped at the failing pass
    EXPECT_EQ(files.OpenWatchedFiles(), 0);
    EXPECT_TRUE(Released(source_));
    EXPECT_TRUE(Released(working_copy_));
    EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes.substr(0, static_cast<size_t>(c.kept)));
    EXPECT_TRUE(ReadWholeFile(source_) == bytes);
    EXPECT_EQ(window_->Progress_Step->PartsComplete(), static_cast<raize::TUnsignedLongint>(2 * kChunk));
    EXPECT_EQ(window_->Progress_Step->TotalParts(), static_cast<raize::TUnsignedLongint>(size));
  }
}

}  // namespace

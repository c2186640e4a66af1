// TFileStream: the two modes the job uses, its errors with the path and the system's text, and
// the counts that Read and Write report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "file_fixtures.h"
#include "rtl/exceptions.h"
#include "vcl/streams.h"
#include "win/file.h"

namespace {

using vcl::fmCreate;
using vcl::fmOpenRead;
using vcl::fmShareExclusive;
using vcl::TFileStream;

constexpr uint16_t kReadExclusive = fmOpenRead | fmShareExclusive;

// The message of the error that `action` raises, checked to be of class E.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& error) {
    return error.Message().str();
  } catch (const std::exception& other) {
    return std::string("wrong class: ") + other.what();
  }
  return "nothing raised";
}

TEST(FileStream, OpenAndCreateErrorsCarryThePathAndTheSystemsText) {
  ScratchFolder folder;
  const std::string held = folder / "数据 held.dat";  // the path goes into the text byte for byte
  const std::string bytes = PatternBytes(2000);
  WriteWholeFile(held, bytes);
  TFileStream holder(rtl::AnsiString(held), kReadExclusive);

  const std::string missing = folder / "missing.dat";
  const std::string no_folder = folder / "TempLateTemp/SqlCopy.Tmp";
  const std::string sharing =
      "The process cannot access the file because it is being used by another process.";
  auto open = [](const std::string& path) {
    return [path] { TFileStream(rtl::AnsiString(path), kReadExclusive); };
  };
  auto create = [](const std::string& path) {
    return [path] { TFileStream(rtl::AnsiString(path), fmCreate); };
  };

  EXPECT_EQ(MessageOf<rtl::EFOpenError>(open(missing)),
            "Cannot open file \"" + missing + "\". The system cannot find the file specified.");
  EXPECT_EQ(MessageOf<rtl::EFOpenError>(open(held)), "Cannot open file \"" + held + "\". " + sharing);
  EXPECT_EQ(MessageOf<rtl::EFCreateError>(create(no_folder)),
            "Cannot create file \"" + no_folder + "\". The system cannot find the path specified.");
  EXPECT_EQ(MessageOf<rtl::EFCreateError>(create(held)), "Cannot create file \"" + held + "\". " + sharing);
  EXPECT_FALSE(FileExists(missing));
  EXPECT_EQ(ReadWholeFile(held), bytes);  // the refused create emptied nothing
}

// A relative name is shown as its full path, "." and ".." resolved, as the message names the file.
TEST(FileStream, ErrorsShowARelativeNameAsItsFullPath) {
  ScratchFolder folder;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::current_path(folder / "sub");
  const std::string full = std::filesystem::current_path().parent_path().string();
  auto create = [](const char* path) { return [path] { TFileStream(rtl::AnsiString(path), fmCreate); }; };
  EXPECT_EQ(MessageOf<rtl::EFCreateError>(create("TempLateTemp/SqlCopy.Tmp")),
            "Cannot create file \"" + full +
                "/sub/TempLateTemp/SqlCopy.Tmp\". The system cannot find the path specified.");
  EXPECT_EQ(
      MessageOf<rtl::EFOpenError>([] { TFileStream(rtl::AnsiString("./../missing.dat"), kReadExclusive); }),
      "Cannot open file \"" + full + "/missing.dat\". The system cannot find the file specified.");
  std::filesystem::current_path(saved);
}

TEST(FileStream, CreateEmptiesAnExistingFileAndSizeKeepsThePosition) {
  ScratchFolder folder;
  const std::string path = folder / "copy.tmp";
  WriteWholeFile(path, PatternBytes(5000));
  TFileStream copy(rtl::AnsiString(path), fmCreate);
  EXPECT_EQ(FileSizeOf(path), 0);
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_EQ(copy.Write("0123456789", 10), 10);
  copy.SetPosition(3);
  EXPECT_EQ(copy.Size(), 10);
  EXPECT_EQ(copy.Position(), 3);
  char buffer[16];
  EXPECT_EQ(copy.Read(buffer, sizeof buffer), 7);  // a create reads as well as writes
  EXPECT_EQ(std::string(buffer, 7), "3456789");
  EXPECT_EQ(copy.Read(buffer, sizeof buffer), 0);
}

TEST(FileStream, FailedReadsAndWritesReportZeroAndAFailedSeekRaises) {
  ScratchFolder folder;
  const std::string path = folder / "data.src";
  WriteWholeFile(path, "abcdef");
  win::FaultInjectingFileSystem faults;
  faults.FailRead(1);
  ScopedFileSystem installed(faults);
  TFileStream source(rtl::AnsiString(path), kReadExclusive);
  char buffer[4];
  EXPECT_EQ(source.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(source.Position(), 0);
  EXPECT_EQ(source.Read(buffer, sizeof buffer), 4);
  EXPECT_EQ(source.Write("x", 1), 0);  // the source is open for reading only
  EXPECT_EQ(MessageOf<rtl::EStreamError>([&source] { source.Seek(-1, vcl::soBeginning); }),
            "Cannot seek in file \"" + path +
                "\". An attempt was made to move the file pointer before the beginning of the file.");
  EXPECT_EQ(source.Position(), 4);
}

}  // namespace

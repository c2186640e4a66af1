// TFileStream: the two modes the job uses, its errors with the path and the system's text, and
// the counts that Read and Write report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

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

// Counts the seeks from the end, the one move of a file pointer that asks the OS (for the size).
class EndLooks : public win::FileSystemWrapper {
 public:
  EndLooks() : FileSystemWrapper(win::SystemFileSystem()) {}
  win::FileError Seek(win::HANDLE file, int64_t distance, win::SeekOrigin origin,
                      int64_t& position) override {
    if (origin == win::SeekOrigin::kEnd) ++count;
    return FileSystemWrapper::Seek(file, distance, origin, position);
  }
  int count = 0;
};

void AppendOutsideTheStream(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Size answers from the end it knows while the position is short of it, and looks at the file again
// once the position reaches it: a file that grows while it is read is read to its new end.
TEST(FileStream, SizeLooksAtTheFileOnlyAtTheKnownEndSoAGrowingFileIsReadToItsNewEnd) {
  ScratchFolder folder;
  const std::string path = folder / "growing.src";
  const std::string first = PatternBytes(3000, 1);
  const std::string more = PatternBytes(2 * TFileStream::kBlockSize + 500, 2);
  WriteWholeFile(path, first);
  EndLooks looks;
  win::FaultInjectingFileSystem files(looks);
  ScopedFileSystem installed(files);
  TFileStream source(rtl::AnsiString(path), kReadExclusive);

  std::string copied;
  std::vector<int64_t> sizes;
  char buffer[1025];
  while (source.Position() < source.Size()) {
    const int64_t size = source.Size();
    if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
    const int32_t read = source.Read(buffer, sizeof buffer);
    ASSERT_GT(read, 0) << "at " << source.Position();
    copied.append(buffer, static_cast<size_t>(read));
    if (copied.size() == 2050) AppendOutsideTheStream(path, more);
  }
  EXPECT_TRUE(copied == first + more);
  const std::vector<int64_t> expected_sizes = {3000, static_cast<int64_t>(first.size() + more.size())};
  EXPECT_EQ(sizes, expected_sizes);
  EXPECT_EQ(looks.count, 3);    // at the start, at the old end, at the new end
  EXPECT_EQ(files.Reads(), 4);  // the first 3000 bytes, two blocks, the last 500
}

// A read from beyond the end finds nothing and moves the known end nowhere.
TEST(FileStream, AReadBeyondTheEndLeavesTheSizeAsTheFileHasIt) {
  ScratchFolder folder;
  const std::string path = folder / "data.src";
  WriteWholeFile(path, PatternBytes(3000));
  TFileStream source(rtl::AnsiString(path), kReadExclusive);
  EXPECT_EQ(source.Size(), 3000);
  source.SetPosition(5000);
  char buffer[16];
  EXPECT_EQ(source.Read(buffer, sizeof buffer), 0);
  source.SetPosition(0);
  EXPECT_EQ(source.Size(), 3000);
}

// Gathered writes reach the file in their order, before the stream reads, before it writes
// elsewhere, and at its close.
TEST(FileStream, GatheredWritesReachTheFileBeforeTheyAreReadAndAtTheClose) {
  ScratchFolder folder;
  const std::string path = folder / "copy.tmp";
  win::FaultInjectingFileSystem files;
  ScopedFileSystem installed(files);
  {
    TFileStream copy(rtl::AnsiString(path), fmCreate);
    EXPECT_EQ(copy.Write("0123456789", 10), 10);
    EXPECT_EQ(copy.Write("ABCDE", 5), 5);
    EXPECT_EQ(files.Writes(), 0);  // gathered
    EXPECT_EQ(copy.Size(), 15);
    copy.SetPosition(3);
    EXPECT_EQ(copy.Write("abc", 3), 3);  // elsewhere: the gathered bytes go first
    EXPECT_EQ(files.Writes(), 1);
    char buffer[16];
    EXPECT_EQ(copy.Read(buffer, 4), 4);  // a read sees what was gathered
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(files.Writes(), 2);
    EXPECT_EQ(copy.Size(), 15);
    copy.Seek(0, vcl::soEnd);
    EXPECT_EQ(copy.Write("!", 1), 1);
    EXPECT_EQ(copy.Size(), 16);
  }
  EXPECT_EQ(files.Writes(), 3);
  EXPECT_EQ(ReadWholeFile(path), "012abc6789ABCDE!");
}

// A stream on a file it did not create writes at once, so a failure is told to the Write and the
// close cannot cut the file's earlier content to nothing.
TEST(FileStream, WritesToAnOpenedFileGoToItAtOnceAndAFailureKeepsItsContent) {
  ScratchFolder folder;
  const std::string path = folder / "kept.dat";
  WriteWholeFile(path, "0123456789");
  win::FaultInjectingFileSystem files;
  files.FailWrite(2);
  ScopedFileSystem installed(files);
  {
    TFileStream file(rtl::AnsiString(path), vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(file.Write("ab", 2), 2);
    EXPECT_EQ(files.Writes(), 1);
    EXPECT_EQ(file.Read(buffer, 2), 2);  // the block read before the write is not served stale
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(file.Write("cd", 2), 0);
  }
  EXPECT_EQ(ReadWholeFile(path), "01ab456789");
}

}  // namespace

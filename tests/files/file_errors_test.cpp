// What the OS's failures become: the error code and the system's text, for opens, writes and seeks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_fixtures.h"
#include "win/file.h"

namespace {

using win::FileAccess;
using win::FileCreation;
using win::FileErrorCode;
using win::FileShare;

// Works through a table of opens that must fail, comparing both the error code and the system's
// text for every row that runs. The first part builds the obstacles: a plain file, a subfolder, a
// file with mode 0 and a folder with mode 0555.
TEST(FileErrors, FailedOpensNameTheirCauseInTheSystemsWords) {
  ScratchFolder folder;
  WriteWholeFile(folder / "file.dat", "data");
  ::mkdir((folder / "sub").c_str(), 0755);
  WriteWholeFile(folder / "locked.dat", "data");
  ::chmod((folder / "locked.dat").c_str(), 0);
  ::mkdir((folder / "readonly").c_str(), 0555);
  // Root passes the mode checks on locked.dat and readonly, so the rows marked needs_permissions
  // would open successfully and are skipped. The effective user id is the one that counts, as the
  // kernel checks that.
  const bool root = ::geteuid() == 0;  // permissions do not stop root

  struct Case {
    const char* name;
    std::string path;
    FileCreation creation;
    FileErrorCode code;
    const char* text;
    bool needs_permissions;
  };
  const auto open = FileCreation::kOpenExisting;
  const auto create = FileCreation::kCreateAlways;
  const char* kNoFile = "The system cannot find the file specified.";
  const char* kNoPath = "The system cannot find the path specified.";
  const char* kDenied = "Access is denied.";
  const Case cases[] = {
      {"missing file", folder / "none.dat", open, FileErrorCode::kFileNotFound, kNoFile, false},
      {"missing folder", folder / "nofolder/x.dat", open, FileErrorCode::kPathNotFound, kNoPath, false},
      {"create in a missing folder", folder / "nofolder/x.dat", create, FileErrorCode::kPathNotFound, kNoPath,
       false},
      {"a file used as a folder", folder / "file.dat/x.dat", open, FileErrorCode::kPathNotFound, kNoPath,
       false},
      {"open a folder", folder / "sub", open, FileErrorCode::kAccessDenied, kDenied, false},
      {"create over a folder", folder / "sub", create, FileErrorCode::kAccessDenied, kDenied, false},
      {"no read permission", folder / "locked.dat", open, FileErrorCode::kAccessDenied, kDenied, true},
      {"create in a read-only folder", folder / "readonly/x.dat", create, FileErrorCode::kAccessDenied,
       kDenied, true},
      {"empty path", "", open, FileErrorCode::kPathNotFound, kNoPath, false},
  };
  for (const Case& c : cases) {
    if (c.needs_permissions && root) continue;
    SCOPED_TRACE(c.name);
    // Rows that create ask for read and write access, the others for reading. A plain POSIX open
    // for reading accepts a folder, so the "open a folder" row shows that win::CreateFile refuses
    // it itself.
    const auto access = c.creation == create ? FileAccess::kReadWrite : FileAccess::kRead;
    EXPECT_EQ(win::CreateFile(c.path.c_str(), access, FileShare::kNone, c.creation),
              win::kInvalidHandleValue);
    EXPECT_EQ(win::LastFileError().code, c.code);
    EXPECT_EQ(win::LastFileErrorText(), c.text);
  }
  // A refused create must leave no file behind. Mode 0555 keeps the search bit, so stat can look
  // inside the folder and false really means absent.
  EXPECT_FALSE(FileExists(folder / "readonly/x.dat"));
}

// /dev/full opens like a file but answers writes with "no space left", which gives a full disk
// without filling one. Where the device cannot be opened the test is skipped.
TEST(FileErrors, AFullDeviceReportsDiskFull) {
  const win::HANDLE full =
      win::CreateFile("/dev/full", FileAccess::kReadWrite, FileShare::kNone, FileCreation::kOpenExisting);
  if (full == win::kInvalidHandleValue) GTEST_SKIP() << "/dev/full: " << win::LastFileErrorText();
  // Starts at 1 so that the 0 expected below can come only from the failed write having set it.
  uint32_t done = 1;
  EXPECT_FALSE(win::WriteFile(full, "abc", 3, done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(win::LastFileError().code, FileErrorCode::kDiskFull);
  EXPECT_EQ(win::LastFileErrorText(), "There is not enough space on the disk.");
  win::CloseHandle(full);
}

// Walks a sparse file of 5 GiB and 7 bytes: to its end at 5368709127, back 7 to 5368709120,
// through the last 7 bytes, and then to a refused seek before the start.
TEST(FileErrors, SeeksUseSixtyFourBitPositionsAndRefuseToGoBeforeTheStart) {
  ScratchFolder folder;
  const std::string path = folder / "big.dat";
  // The size is 5368709127. Cut to 32 bits it would be 1073741831, so a position that loses its
  // high half fails the comparison below.
  const int64_t size = (int64_t{5} << 30) + 7;  // past every 32-bit count
  {
    // Made with plain POSIX calls, so the layer under test has no part in the setup. ftruncate
    // sets the length without writing data, and the result is kept so that the descriptor is
    // closed before a possible skip.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const int grown = ::ftruncate(fd, size);
    ::close(fd);
    if (grown != 0) GTEST_SKIP() << "no sparse files here";
  }
  const win::HANDLE file =
      win::CreateFile(path.c_str(), FileAccess::kRead, FileShare::kNone, FileCreation::kOpenExisting);
  ASSERT_NE(file, win::kInvalidHandleValue);
  int64_t position = 0;
  ASSERT_TRUE(win::SetFilePointer(file, 0, win::SeekOrigin::kEnd, position));
  EXPECT_EQ(position, size);
  ASSERT_TRUE(win::SetFilePointer(file, -7, win::SeekOrigin::kCurrent, position));
  EXPECT_EQ(position, int64_t{5} << 30);
  char buffer[16];
  uint32_t done = 0;
  // Asks for 16 bytes with 7 left: the read succeeds and reports 7.
  ASSERT_TRUE(win::ReadFile(file, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 7u);
  ASSERT_TRUE(win::ReadFile(file, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 0u);  // the end of the file is no error

  EXPECT_FALSE(win::SetFilePointer(file, -1, win::SeekOrigin::kBegin, position));
  EXPECT_EQ(win::LastFileError().code, FileErrorCode::kNegativeSeek);
  EXPECT_EQ(win::LastFileErrorText(),
            "An attempt was made to move the file pointer before the beginning of the file.");
  // Moving by 0 from the current position is how the position is queried.
  ASSERT_TRUE(win::SetFilePointer(file, 0, win::SeekOrigin::kCurrent, position));
  EXPECT_EQ(position, size);  // a refused seek leaves the position where it was
  win::CloseHandle(file);
}

// Passes a valid one-byte buffer and valid outputs, so the handle is the one thing wrong. The
// error is read once, after the last of the four calls.
TEST(FileErrors, AnInvalidHandleIsRefusedByEveryCall) {
  uint32_t done = 0;
  int64_t position = 0;
  char byte = 0;
  EXPECT_FALSE(win::ReadFile(win::kInvalidHandleValue, &byte, 1, done));
  EXPECT_FALSE(win::WriteFile(win::kInvalidHandleValue, &byte, 1, done));
  EXPECT_FALSE(win::SetFilePointer(win::kInvalidHandleValue, 0, win::SeekOrigin::kBegin, position));
  EXPECT_FALSE(win::CloseHandle(win::kInvalidHandleValue));
  EXPECT_EQ(win::LastFileError().code, FileErrorCode::kInvalidHandle);
  EXPECT_EQ(win::LastFileErrorText(), "The handle is invalid.");
}

}  // namespace

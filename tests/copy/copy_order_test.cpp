// The working copy's order of work at the file seam: both files are closed, the working copy
// before the source, on every way out of the loop; and the loop asks the source for its size and
// position anew before every pass, so a source that grows during the copy is copied to its new end.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "copy_fixture.h"

namespace {

// Forwards to the system's files and records which file each open and close is for, by the last
// part of its path. A test may have something happen after a chosen write, and may fail one.
class FileEventRecorder : public win::FileSystemWrapper {
 public:
  FileEventRecorder() : win::FileSystemWrapper(win::SystemFileSystem()) {}

  win::FileError Open(const std::string& path, win::FileAccess access, win::FileShare share,
                      win::FileCreation creation, win::HANDLE& file) override {
    const win::FileError error = target().Open(path, access, share, creation, file);
    if (error.ok()) {
      names_[file] = path.substr(path.find_last_of('/') + 1);
      events_.push_back("open " + names_[file]);
    }
    return error;
  }
  win::FileError Write(win::HANDLE file, const void* buffer, uint32_t count, uint32_t& done) override {
    ++writes_;
    if (writes_ == failing_write_) {
      done = 0;
      return {win::FileErrorCode::kIoDevice, EIO};
    }
    return target().Write(file, buffer, count, done);
  }
  win::FileError Close(win::HANDLE file) override {
    events_.push_back("close " + names_[file]);
    return target().Close(file);
  }

  std::vector<std::string> events_;
  int failing_write_ = 0;  // 0: none

 private:
  std::map<win::HANDLE, std::string> names_;
  int writes_ = 0;
};

const std::vector<std::string> kOpenedAndClosedInOrder = {"open source.mdf", "open SqlCopy.Tmp",
                                                          "close SqlCopy.Tmp", "close source.mdf"};

TEST_F(CopyTest, ClosesTheWorkingCopyBeforeTheSourceOnEveryWayOutOfTheLoop) {
  // Three blocks, so that the working copy's first block is written inside the loop.
  WriteWholeFile(source_, PatternBytes(3 * vcl::TFileStream::kBlockSize));
  for (const int failing_write : {0, 1}) {
    SCOPED_TRACE(failing_write == 0 ? "the whole source copied" : "the first block's write fails");
    FileEventRecorder files;
    files.failing_write_ = failing_write;
    bool copied = false;
    {
      ScopedFileSystem installed(files);
      copied = Copy(source_, working_copy_);
    }
    EXPECT_EQ(copied, failing_write == 0);
    EXPECT_EQ(files.events_, kOpenedAndClosedInOrder);
  }
}

TEST_F(CopyTest, ASourceThatGrowsDuringTheCopyIsCopiedToItsNewEnd) {
  const std::string bytes = PatternBytes(3000 + 4100, 7);
  WriteWholeFile(source_, bytes.substr(0, 3000));
  FileEventRecorder files;
  // Another writer, which takes none of the locks, appends to the source after the first pass.
  const StreamCalls grow("SqlCopy.Tmp", [&](vcl::StreamOperation operation, int number) {
    if (operation != vcl::StreamOperation::kWrite || number != 2) return;
    const int fd = ::open(source_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data() + 3000, 4100), 4100);
    ::close(fd);
  });
  bool copied = false;
  {
    ScopedFileSystem installed(files);
    copied = Copy(source_, working_copy_);
  }
  EXPECT_TRUE(copied);
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes) << FileSizeOf(working_copy_) << " bytes copied";
  EXPECT_EQ(files.events_, kOpenedAndClosedInOrder);
}

}  // namespace

// The working copy of sources of every size that matters to the chunking: passes, bytes, the bar,
// and the window's messages handled after every pass.
#include <vector>

#include "copy_fixture.h"
#include "win/message.h"

namespace {

using Operation = win::FaultInjectingFileSystem::Operation;

// Counts the passes through the seam (one read and one write each) and checks that the messages
// pending after each pass's write were handled before the next pass reads: every write posts one,
// and the next read, or the end of the copy, finds the queue empty.
class PassRecorder {
 public:
  explicit PassRecorder(TForm_DealWithDAZ& window) : window_(window) {
    files_.SetObserver([this](Operation operation, int number) {
      if (operation == Operation::kWrite) {
        win::PostMessage(window_.Handle(), win::MessageKind::kUser, static_cast<uint64_t>(number));
      } else if (number > 1) {
        CheckQueueEmpty();
      }
    });
  }
  void CheckQueueEmpty() {
    win::Message message;
    if (win::PeekMessage(message)) ++unhandled_;
  }
  win::FaultInjectingFileSystem& files() { return files_; }
  int unhandled() const { return unhandled_; }

 private:
  TForm_DealWithDAZ& window_;
  win::FaultInjectingFileSystem files_;
  int unhandled_ = 0;
};

TEST_F(CopyTest, CopiesEverySizeWholeInChunksOf1025Bytes) {
  const int64_t sizes[] = {0, 1, 1025, 1026, 3 * 1024 * 1024 + 17};
  for (const int64_t size : sizes) {
    SCOPED_TRACE("source of " + std::to_string(size) + " bytes");
    const std::string bytes = PatternBytes(static_cast<size_t>(size), static_cast<uint32_t>(size));
    WriteWholeFile(source_, bytes);
    window_.reset(new TForm_DealWithDAZ(vcl::Application));  // fresh bar values for each size
    window_->StartTimer->SetEnabled(false);
    PassRecorder passes(*window_);
    bool copied = false;
    {
      ScopedFileSystem installed(passes.files());
      copied = Copy(source_, working_copy_);
      passes.CheckQueueEmpty();  // the last pass's messages too
    }
    EXPECT_TRUE(copied);
    EXPECT_EQ(passes.files().Reads(), PassesFor(size));
    EXPECT_EQ(passes.files().Writes(), PassesFor(size));
    EXPECT_EQ(passes.unhandled(), 0);
    EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
    const raize::TRzProgressBar& bar = *window_->Progress_Step;
    EXPECT_EQ(bar.TotalParts(), static_cast<raize::TUnsignedLongint>(size));
    EXPECT_EQ(bar.PartsComplete(), bar.TotalParts());
    EXPECT_EQ(bar.Percent(), size == 0 ? 0 : 100);
    EXPECT_TRUE(Released(source_));
    EXPECT_TRUE(Released(working_copy_));
  }
}

TEST_F(CopyTest, AnOlderLongerWorkingCopyIsEmptiedFirst) {
  WriteWholeFile(working_copy_, PatternBytes(9000, 7));
  const std::string bytes = PatternBytes(1500, 8);
  WriteWholeFile(source_, bytes);
  EXPECT_TRUE(Copy(source_, working_copy_));
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
}

TEST_F(CopyTest, ShortReadsThatStillDeliverBytesKeepTheCopyGoing) {
  const std::string bytes = PatternBytes(4000, 3);
  WriteWholeFile(source_, bytes);
  win::FaultInjectingFileSystem files;
  files.ShortRead(2, 100);
  ScopedFileSystem installed(files);
  EXPECT_TRUE(Copy(source_, working_copy_));
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
  EXPECT_EQ(files.Reads(), 5);  // 1025 + 100 + 1025 + 1025 + 825
}

TEST_F(CopyTest, ARequestToCloseTheWindowDuringTheCopyDoesNotStopIt) {
  const std::string bytes = PatternBytes(10 * 1025, 4);
  WriteWholeFile(source_, bytes);
  win::FaultInjectingFileSystem files;
  files.SetObserver([this](win::FaultInjectingFileSystem::Operation operation, int number) {
    if (operation == win::FaultInjectingFileSystem::Operation::kWrite && number == 2) {
      win::PostMessage(window_->Handle(), win::MessageKind::kClose);
    }
  });
  ScopedFileSystem installed(files);
  EXPECT_TRUE(Copy(source_, working_copy_));
  EXPECT_EQ(files.Reads(), 10);
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
  win::Message left;
  EXPECT_FALSE(win::PeekMessage(left));  // the request was handled during the copy
}

}  // namespace

// The working copy of sources of every size that matters to the chunking: passes, bytes, the bar,
// and the window's messages handled after every pass.
#include <vector>

#include "copy_fixture.h"
#include "win/message.h"

namespace {

// Counts the passes at the file streams (one read and one write each) and checks that the messages
// pending after each pass's write were handled before the next pass reads: every write posts one,
// and the next read, or the end of the copy, finds the queue empty.
class PassRecorder {
 public:
  explicit PassRecorder(TForm_DealWithDAZ& window)
      : window_(window), calls_({}, [this](vcl::StreamOperation operation, int number) {
          if (operation == vcl::StreamOperation::kWrite) {
            win::PostMessage(window_.Handle(), win::MessageKind::kUser, static_cast<uint64_t>(number));
          } else if (number > 1) {
            CheckQueueEmpty();
          }
        }) {}
  void CheckQueueEmpty() {
    win::Message message;
    if (win::PeekMessage(message)) ++unhandled_;
  }
  const StreamCalls& calls() const { return calls_; }
  int unhandled() const { return unhandled_; }

 private:
  TForm_DealWithDAZ& window_;
  StreamCalls calls_;
  int unhandled_ = 0;
};

TEST_F(CopyTest, CopiesEverySizeWholeInChunksOf1025Bytes) {
  const int64_t sizes[] = {0, 1, 1025, 1026, kBlock, 3 * kBlock + 17};
  for (const int64_t size : sizes) {
    SCOPED_TRACE("source of " + std::to_string(size) + " bytes");
    const std::string bytes = PatternBytes(static_cast<size_t>(size), static_cast<uint32_t>(size));
    WriteWholeFile(source_, bytes);
    window_.reset(new TForm_DealWithDAZ(vcl::Application));  // fresh bar values for each size
    window_->StartTimer->SetEnabled(false);
    win::FaultInjectingFileSystem files;
    bool copied = false;
    {
      PassRecorder passes(*window_);
      ScopedFileSystem installed(files);
      copied = Copy(source_, working_copy_);
      passes.CheckQueueEmpty();  // the last pass's messages too
      EXPECT_EQ(passes.calls().Reads(), PassesFor(size));
      EXPECT_EQ(passes.calls().Writes(), PassesFor(size));
      EXPECT_EQ(passes.unhandled(), 0);
    }
    EXPECT_TRUE(copied);
    // Underneath, the files move whole blocks: one read and one write per block of the source.
    EXPECT_EQ(files.Reads(), BlocksFor(size));
    EXPECT_EQ(files.Writes(), BlocksFor(size));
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

TEST_F(CopyTest, ShortReadsThatStillDeliverBytesKeepTheCopyGoingInWholeChunks) {
  const int64_t size = 2 * kBlock + 4000;
  const std::string bytes = PatternBytes(static_cast<size_t>(size), 3);
  WriteWholeFile(source_, bytes);
  win::FaultInjectingFileSystem files;
  files.ShortRead(1, 100);
  files.ShortRead(3, 5000);
  ScopedFileSystem installed(files);
  StreamCalls passes;
  EXPECT_TRUE(Copy(source_, working_copy_));
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
  EXPECT_EQ(passes.Reads(), PassesFor(size));  // each pass still had its 1025 bytes
  EXPECT_EQ(files.Reads(), 4);                 // 100 bytes, a block, 5000 bytes, the rest
}

TEST_F(CopyTest, ARequestToCloseTheWindowDuringTheCopyDoesNotStopIt) {
  const std::string bytes = PatternBytes(10 * 1025, 4);
  WriteWholeFile(source_, bytes);
  StreamCalls passes({}, [this](vcl::StreamOperation operation, int number) {
    if (operation == vcl::StreamOperation::kWrite && number == 2) {
      win::PostMessage(window_->Handle(), win::MessageKind::kClose);
    }
  });
  EXPECT_TRUE(Copy(source_, working_copy_));
  EXPECT_EQ(passes.Reads(), 10);
  EXPECT_TRUE(ReadWholeFile(working_copy_) == bytes);
  win::Message left;
  EXPECT_FALSE(win::PeekMessage(left));  // the request was handled during the copy
}

}  // namespace

// The job window's modal run and its timer-started job sequence, on the window built directly.
#include <memory>

#include "plugin_test_support.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/forms.h"
#include "vcl/streams.h"
#include "win/clock.h"
#include "win/dialog.h"
#include "win/file.h"
#include "win/message.h"
#include "win/module.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

class JobSequenceTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    fs::create_directory(work_.path() / "TempLateTemp");
    WriteFile(source_, "accounting data");
  }
  void TearDown() override {
    win::SetExecutablePathForTesting("");
    PluginTest::TearDown();
  }

  std::unique_ptr<TForm_DealWithDAZ> NewWindow(const fs::path& source) {
    auto window = std::make_unique<TForm_DealWithDAZ>(vcl::Application);
    window->FSourceFile = AnsiPath(source);
    window->FTempFolder = AnsiPath(work_.path()) + "/TempLateTemp/";
    return window;
  }
  fs::path WorkingCopy() const { return work_.path() / "TempLateTemp" / "SqlCopy.Tmp"; }

  ScratchFolder work_;
  fs::path source_ = work_.path() / "source.mdf";
};

// Posts a close request to the job window the first time the modal loop is about to wait.
void CloseJobWindowWhenIdle() {
  win::SetIdleHook([] {
    if (win::HWND window = win::FindWindowByCaption(kJobWindowCaption))
      win::PostMessage(window, win::MessageKind::kClose);
  });
}

TEST_F(JobSequenceTest, FirstTickComesOneSecondAfterConstructionAndAMissingSourceEndsTheJob) {
  const fs::path missing = work_.path() / "missing.mdf";
  const uint64_t constructed_at = win::TickCount();
  auto window = NewWindow(missing);
  win::AdvanceClock(600);  // time between construction and showing does count

  EXPECT_EQ(window->ShowModal(), vcl::mrCancel);

  EXPECT_EQ(win::TickCount() - constructed_at, 1000u);
  EXPECT_EQ(Utf8(window->FTempFile), WorkingCopy().string());
  EXPECT_EQ(HostLog(), std::vector<std::string>{kJobFailedPrefix + FileStreamError(missing.string(), false)});
  EXPECT_FALSE(fs::exists(WorkingCopy()));
  EXPECT_TRUE(win::ShownMessageBoxes().empty()) << "the restore ran after the copy's error";
}

// Showing the window switches a timer that was off back on, and its count starts there.
TEST_F(JobSequenceTest, ShowingTheWindowSwitchesAStoppedTimerOn) {
  auto window = NewWindow(work_.path() / "missing.mdf");
  window->StartTimer->SetEnabled(false);
  win::AdvanceClock(5000);
  const uint64_t shown_at = win::TickCount();

  EXPECT_EQ(window->ShowModal(), vcl::mrCancel);

  EXPECT_EQ(win::TickCount() - shown_at, 1000u);
  EXPECT_EQ(HostLog().size(), 1u);
}

TEST_F(JobSequenceTest, ClosedBeforeTheFirstTickRunsNoStep) {
  const uint64_t constructed_at = win::TickCount();
  auto window = NewWindow(source_);
  CloseJobWindowWhenIdle();

  EXPECT_EQ(window->ShowModal(), vcl::mrCancel);

  EXPECT_LT(win::TickCount() - constructed_at, 1000u);
  EXPECT_TRUE(window->FTempFile.empty());
  EXPECT_TRUE(HostLog().empty());
  EXPECT_FALSE(fs::exists(WorkingCopy()));
}

TEST_F(JobSequenceTest, AQuitMessageEndsTheModalRunWithFailure) {
  auto window = NewWindow(source_);
  win::SetIdleHook([] { win::PostQuitMessage(0); });

  EXPECT_EQ(window->ShowModal(), vcl::mrCancel);

  EXPECT_TRUE(window->FTempFile.empty());
  EXPECT_TRUE(HostLog().empty());
}

// Every read of the source moves the clock on by more than the timer's interval, so the timer,
// were it still on, would tick while the copy handles messages and start the job a second time
// (whose copy would then fail to open the source the first one holds).
TEST_F(JobSequenceTest, TheSequenceRunsOnceWhenTheJobOutlastsTheInterval) {
  // A host folder without the instance library: the restore gives up with the abort error.
  win::SetExecutablePathForTesting((work_.path() / "host").string());
  WriteFile(source_, std::string(5 * 1025, 'x'));
  int reads = 0;
  const vcl::FileStreamObserver each_read = [&reads](const vcl::TFileStream&, vcl::StreamOperation operation,
                                                     int32_t) {
    if (operation != vcl::StreamOperation::kRead) return;
    ++reads;
    win::AdvanceClock(1500);
  };
  vcl::SetFileStreamObserverForTesting(&each_read);
  auto window = NewWindow(source_);

  const vcl::TModalResult result = window->ShowModal();
  vcl::SetFileStreamObserverForTesting(nullptr);

  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_EQ(reads, 5);
  EXPECT_EQ(fs::file_size(WorkingCopy()), 5u * 1025u);
  EXPECT_EQ(HostLog(), std::vector<std::string>{std::string(kJobFailedPrefix) + "Operation aborted"});
}

TEST_F(JobSequenceTest, ConstructionFailsWhenNoTimerIsGranted) {
  win::SetTimerLimit(0);
  try {
    TForm_DealWithDAZ window(vcl::Application);
    ADD_FAILURE() << "the window was built without a timer";
  } catch (const rtl::EOutOfResources& error) {
    EXPECT_EQ(error.Message().str(), "Not enough timers available");
  }
  EXPECT_EQ(vcl::Application->ComponentCount(), 0);
}

}  // namespace
}  // namespace plugin_test

// DoIt: the result string, the working folder it gives the window, and the application object's
// window handle on every way out.
#include <functional>
#include <thread>

#include "plugin_test_support.h"
#include "vcl/forms.h"
#include "win/message.h"
#include "win/window.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

// A handle the application object holds before the call, to see that the call puts it back.
constexpr vcl::HWND kHandleBeforeTheCall = 0x5A5A;

class DoItTest : public PluginTest {
 public:
  void SetUp() override {
    PluginTest::SetUp();
    fs::create_directory(work_.path() / "TempLateTemp");
    WriteFile(source_, "accounting data");
    host_window_ = win::CreateWindow("VeskHost", "host", 0, 0, 0, 0, 640, 480);
    vcl::Application->SetHandle(kHandleBeforeTheCall);
  }
  void TearDown() override {
    vcl::Application->SetHandle(0);
    win::DestroyWindow(host_window_);
    PluginTest::TearDown();
  }

  std::string WorkFolder() const { return work_.path().string() + "/"; }
  std::string MissingSource() const { return (work_.path() / "missing.mdf").string(); }

  // Watches the modal run: the job window's owner and the application object's handle while it
  // shows; with `close`, a close request before the first tick.
  void WatchJobWindow(bool close) {
    win::SetIdleHook([this, close] {
      win::HWND window = win::FindWindowByCaption(kJobWindowCaption);
      win::WindowInfo info;
      if (window == 0 || !win::GetWindowInfo(window, info)) return;
      window_seen_ = true;
      owner_seen_ = info.owner;
      handle_seen_ = vcl::Application->Handle();
      if (close) win::PostMessage(window, win::MessageKind::kClose);
    });
  }

  ScratchFolder work_;
  fs::path source_ = work_.path() / "source.mdf";
  win::HWND host_window_ = 0;
  bool window_seen_ = false;
  win::HWND owner_seen_ = 0;
  vcl::HWND handle_seen_ = 0;
};

// Every way out of the call leaves "0" and the handle the application object held before.
TEST_F(DoItTest, EveryWayOutGivesZeroAndPutsTheHandleBack) {
  struct WayOut {
    const char* label;
    std::function<void(DoItTest&)> arrange;
    bool on_thread_without_com;
    std::string log;  // the one entry expected, or empty for none
  };
  const std::string missing = MissingSource();
  const WayOut ways[] = {
      {"closed before the first tick", [](DoItTest& t) { t.WatchJobWindow(true); }, false, ""},
      {"a failed job", [](DoItTest& t) { t.WatchJobWindow(false); }, false,
       kJobFailedPrefix + FileStreamError(missing, false)},
      {"no timer for the window", [](DoItTest&) { win::SetTimerLimit(0); }, false,
       "DoIt failed: Not enough timers available"},
      {"a thread without COM", [](DoItTest&) {}, true, "DoIt failed: CoInitialize has not been called"},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.label);
    ClearHostLog();
    window_seen_ = false;
    way.arrange(*this);
    BSTR result = nullptr;
    auto call = [&] { DoIt(&result, host_window_, WorkFolder().c_str(), missing.c_str(), 0); };
    if (way.on_thread_without_com) {
      std::thread(call).join();
    } else {
      call();
    }
    win::SetIdleHook(nullptr);
    win::SetTimerLimit(-1);

    EXPECT_EQ(Utf8(result), "0");
    EXPECT_EQ(vcl::Application->Handle(), kHandleBeforeTheCall);
    if (window_seen_) {
      EXPECT_EQ(owner_seen_, host_window_);
      EXPECT_EQ(handle_seen_, host_window_);
    }
    EXPECT_EQ(HostLog(), way.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{way.log});
    EXPECT_EQ(vcl::Application->ComponentCount(), 0) << "the job window was not freed";
    SysFreeString(result);
  }
}

TEST_F(DoItTest, ZeroAsTheHostWindowGivesAnUnownedJobWindow) {
  vcl::Application->SetHandle(0);
  WatchJobWindow(true);
  BSTR result = nullptr;
  DoIt(&result, 0, WorkFolder().c_str(), source_.c_str(), 0);

  ASSERT_TRUE(window_seen_);
  EXPECT_EQ(owner_seen_, 0u);
  EXPECT_EQ(handle_seen_, 0u);
  EXPECT_EQ(vcl::Application->Handle(), 0u);
  SysFreeString(result);
}

TEST_F(DoItTest, AnEarlierResultStringIsReleased) {
  const int64_t live_before = OleLiveStringCount();
  BSTR result = SysAllocStringLen(u"earlier", 7);
  WatchJobWindow(true);
  DoIt(&result, host_window_, WorkFolder().c_str(), source_.c_str(), 0);

  EXPECT_EQ(Utf8(result), "0");
  EXPECT_EQ(OleLiveStringCount(), live_before + 1);
  SysFreeString(result);
  EXPECT_EQ(OleLiveStringCount(), live_before);
}

// The working folder is the work folder followed directly by "TempLateTemp/"; a missing one shows
// in the path of the working copy's create error. Null texts count as empty.
TEST_F(DoItTest, TheWorkingFolderIsTheWorkFolderPlusTempLateTemp) {
  ScratchFolder bare;  // holds no working folder
  const fs::path saved_current = fs::current_path();
  fs::current_path(bare.path());
  struct PathCase {
    const char* label;
    std::string work_folder;
    bool null_work_folder;
    bool null_source;
    std::string log;
  };
  const std::string folder = bare.path().string();
  const PathCase cases[] = {
      {"with its separator", folder + "/", false, false,
       FileStreamError(folder + "/TempLateTemp/SqlCopy.Tmp", true)},
      {"without a separator", folder + "/w", false, false,
       FileStreamError(folder + "/wTempLateTemp/SqlCopy.Tmp", true)},
      {"null work folder: relative", "", true, false, FileStreamError("TempLateTemp/SqlCopy.Tmp", true)},
      {"null source: empty path", folder + "/", false, true, FileStreamError("", false)},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.label);
    ClearHostLog();
    BSTR result = nullptr;
    DoIt(&result, host_window_, c.null_work_folder ? nullptr : c.work_folder.c_str(),
         c.null_source ? nullptr : source_.c_str(), 0);
    EXPECT_EQ(Utf8(result), "0");
    EXPECT_EQ(HostLog(), std::vector<std::string>{kJobFailedPrefix + c.log});
    SysFreeString(result);
  }
  fs::current_path(saved_current);
  EXPECT_TRUE(fs::is_empty(bare.path())) << "something was created outside a working folder";
}

TEST_F(DoItTest, ANullResultAddressIsRefusedBeforeAnythingRuns) {
  WatchJobWindow(true);
  DoIt(nullptr, host_window_, WorkFolder().c_str(), source_.c_str(), 0);

  EXPECT_FALSE(window_seen_);
  EXPECT_EQ(vcl::Application->Handle(), kHandleBeforeTheCall);
  EXPECT_EQ(HostLog(),
            std::vector<std::string>{"DoIt was called without a result variable; the job was not run"});
  EXPECT_FALSE(fs::exists(work_.path() / "TempLateTemp" / "SqlCopy.Tmp"));
}

}  // namespace
}  // namespace plugin_test

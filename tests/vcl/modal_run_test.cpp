// The modal run, the timer that starts work inside it, and the application object's message pump.
#include "rtl/codepage.h"
#include "test_forms.h"
#include "test_locale.h"
#include "vcl/dialogs.h"

namespace {

using vcl::Application;

// Runs a form modally on the manual clock and checks what starts, ends and surrounds the run. A
// test sets on_show or on_tick on the form and calls ShowModal; the modal loop delivers the
// timer's tick, the handler does its work, and the modal result it sets ends the run. Other tests
// end it with a close request, a quit or an exception. Window state is shared with the host
// windows a test makes, so several tests compare it during the run and after it. This layout gives
// the timer no interval, and the expected times rest on a default of 1000 ms.
constexpr const char* kTimerLayout = R"(object Form1: TTestForm
  Caption = 'job'
  ClientWidth = 306
  ClientHeight = 58
  BorderStyle = bsDialog
  Position = poDesktopCenter
  OnShow = FormShow
  object Box1: TBox
    Width = 306
    Height = 20
    object Text1: TText
    end
  end
  object Timer1: TTimer
    OnTimer = Timer1Timer
  end
end
)";

// Adds forms and host windows to the common fixture. Hosts are remembered here so that TearDown
// can destroy them even when an assertion ends a test early.
class ModalRunTest : public VclTest {
 protected:
  // Each call registers the layout under a new name, so a test can make several forms. Application
  // is the owner, but the callers hold the form in a unique_ptr, which deletes it before TearDown
  // finalizes the library.
  TTestForm* MakeForm() { return new TTestForm(Application, Layout(kTimerLayout)); }

  // A host stands for a window the application did not make as a form. Pass false to leave it
  // unshown, which keeps it out of the list of top-level windows that the tests compare.
  win::HWND MakeHostWindow(bool visible = true) {
    win::HWND host = win::CreateWindow("Host", "host", 0, 0, 0, 0, 800, 600);
    if (visible) win::ShowWindow(host, true);
    hosts_.push_back(host);
    return host;
  }

  // Application lets go of the host handle before the hosts are destroyed, and the base class
  // finalizes the library last, since Application is still used here.
  void TearDown() override {
    Application->SetHandle(0);
    for (win::HWND host : hosts_) win::DestroyWindow(host);
    VclTest::TearDown();
  }

  // Also false when the window's information cannot be read, so a true result means both that the
  // window exists and that it is enabled.
  static bool IsEnabled(win::HWND window) {
    win::WindowInfo info;
    return win::GetWindowInfo(window, info) && info.enabled;
  }

 private:
  std::vector<win::HWND> hosts_;
};

struct TickCase {
  const char* label;
  std::function<void(TTestForm&)> on_show;
  uint64_t expected_tick;  // after the form was made; it is shown 300 ms after that
};

// The timer starts counting when the form is made, at 0, and the form is shown at 300. Left alone
// it ticks at 1000. Switched off and on while showing, it starts over and ticks at 300 + 1000 =
// 1300; given an interval of 200, it ticks at 300 + 200 = 500. Setting a value it already has must
// not restart it.
TEST_F(ModalRunTest, FirstTickCountsFromBindingUnlessShowingChangesTheTimer) {
  const TickCase cases[] = {
      {"enabling an enabled timer changes nothing", [](TTestForm& f) { f.Timer1->SetEnabled(true); }, 1000},
      {"switching it off and on restarts it",
       [](TTestForm& f) {
         f.Timer1->SetEnabled(false);
         f.Timer1->SetEnabled(true);
       },
       1300},
      {"a new interval restarts it", [](TTestForm& f) { f.Timer1->SetInterval(200); }, 500},
      {"the same interval changes nothing", [](TTestForm& f) { f.Timer1->SetInterval(1000); }, 1000},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.label);
    uint64_t made = win::TickCount();
    std::unique_ptr<TTestForm> form(MakeForm());
    uint64_t ticked = 0;
    form->on_show = c.on_show;
    // Switching the timer off before setting the result keeps the count at one tick, and the time
    // is read first so that it is the moment of delivery.
    form->on_tick = [&](TTestForm& f) {
      ticked = win::TickCount();
      f.Timer1->SetEnabled(false);
      f.SetModalResult(vcl::mrOk);
    };
    win::AdvanceClock(300);
    EXPECT_EQ(form->ShowModal(), vcl::mrOk);
    EXPECT_EQ(ticked - made, c.expected_tick);
    EXPECT_EQ(form->shows, 1);
    EXPECT_EQ(form->ticks, 1);
    EXPECT_FALSE(form->Visible());
  }
}

// The handler sleeps 5 times 3000 ms, fifteen intervals of the timer, and pumps messages after
// each sleep. With the timer left on, the pump could deliver another tick and enter the handler
// again; switching it off first is what keeps the count at one.
TEST_F(ModalRunTest, LongHandlerThatSwitchesTheTimerOffRunsOnce) {
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm& f) {
    f.Timer1->SetEnabled(false);
    for (int pass = 0; pass < 5; ++pass) {
      win::Sleep(3000);
      Application->ProcessMessages();  // as a long copy does after every chunk
    }
    f.SetModalResult(vcl::mrOk);
  };
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);
  EXPECT_EQ(form->ticks, 1);
}

// The idle hook runs when the loop has nothing left to handle and before the manual clock moves on
// to the timer. The close request therefore arrives ahead of the first tick, and the run ends with
// no tick counted.
TEST_F(ModalRunTest, CloseRequestBeforeTheFirstTickGivesCancel) {
  std::unique_ptr<TTestForm> form(MakeForm());
  win::HWND window = form->Handle();
  win::SetIdleHook([window] {
    win::SetIdleHook(nullptr);
    win::PostMessage(window, win::MessageKind::kClose);
  });
  EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
  EXPECT_EQ(form->ticks, 0);
  EXPECT_FALSE(form->Visible());
}

// A close request on a modal form just sets the result to mrCancel. The run cannot end until the
// handler returns, so the mrOk set afterwards is what ShowModal reports.
TEST_F(ModalRunTest, CloseRequestDuringTheHandlerIsReplacedByItsResult) {
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm& f) {
    f.Timer1->SetEnabled(false);
    win::PostMessage(f.Handle(), win::MessageKind::kClose);
    Application->ProcessMessages();
    EXPECT_EQ(f.ModalResult(), vcl::mrCancel);
    f.SetModalResult(vcl::mrOk);
  };
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);
}

// Whoever takes the quit message, the modal loop or the pump inside the handler, it must end the
// run and then be queued again with its exit code, so that an outer loop can see it too.
TEST_F(ModalRunTest, QuitEndsTheRunWithCancelAndIsHandedBack) {
  struct QuitCase {
    const char* label;
    bool inside_handler;  // taken by ProcessMessages inside the tick, or by the modal loop
  };
  for (QuitCase c : {QuitCase{"modal loop", false}, QuitCase{"message pump in the handler", true}}) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<TTestForm> form(MakeForm());
    if (c.inside_handler) {
      form->on_tick = [](TTestForm& f) {
        f.Timer1->SetEnabled(false);
        win::PostQuitMessage(7);
        Application->ProcessMessages();
        f.SetModalResult(vcl::mrOk);  // the quit wins over what the handler set
      };
    } else {
      win::SetIdleHook([] {
        win::SetIdleHook(nullptr);
        win::PostQuitMessage(7);
      });
    }
    EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
    // In the first case the quit comes while the loop is idle, before the timer is due, so the
    // handler never runs.
    EXPECT_EQ(form->ticks, c.inside_handler ? 1 : 0);
    EXPECT_FALSE(Application->Terminated());
    win::Message message;
    // Peeking removes the message as well, so the second case starts without the quit left over
    // from the first.
    ASSERT_TRUE(win::PeekMessage(message));
    EXPECT_EQ(message.kind, win::MessageKind::kQuit);
    EXPECT_EQ(message.wparam, 7u);
  }
}

// Three hosts cover the ways a window can enter the run: shown and enabled, not shown, and already
// disabled. The last one must still be disabled afterwards, so the run has to restore the earlier
// state and not simply enable everything.
TEST_F(ModalRunTest, OtherTopLevelWindowsAreDisabledForTheRunOnly) {
  win::HWND host = MakeHostWindow();
  win::HWND hidden = MakeHostWindow(false);
  win::HWND off = MakeHostWindow();
  win::EnableWindow(off, false);
  Application->SetHandle(host);
  std::unique_ptr<TTestForm> form(MakeForm());
  bool host_enabled_during = true, form_enabled_during = false;
  std::vector<win::HWND> top_level_during;
  form->on_tick = [&](TTestForm& f) {
    f.Timer1->SetEnabled(false);
    host_enabled_during = IsEnabled(host);
    form_enabled_during = IsEnabled(f.Handle());
    top_level_during = win::ThreadTopLevelWindows();
    f.SetModalResult(vcl::mrOk);
  };
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);
  EXPECT_FALSE(host_enabled_during);
  EXPECT_TRUE(form_enabled_during);
  // The hidden host is missing from the list, and the others come in the order they were made.
  // After the run the form is hidden again, so it drops out as well.
  EXPECT_EQ(top_level_during, (std::vector<win::HWND>{host, off, form->Handle()}));
  EXPECT_GE(form->PaintCount(), 1);  // shown, so painted by the modal loop
  EXPECT_TRUE(IsEnabled(host));
  EXPECT_TRUE(IsEnabled(hidden));
  EXPECT_FALSE(IsEnabled(off));
  EXPECT_EQ(win::ThreadTopLevelWindows(), (std::vector<win::HWND>{host, off}));
}

// The exception passes through the modal loop to the caller of ShowModal, and the host windows,
// the visibility and the modal flag must be restored on that way out too. The handler threw
// without switching the timer off, so the second run gets its tick from the same timer.
TEST_F(ModalRunTest, AnErrorLeavingTheRunStillRestoresTheWindows) {
  win::HWND host = MakeHostWindow();
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm&) { throw rtl::EAbort(); };
  EXPECT_THROW(form->ShowModal(), rtl::EAbort);
  EXPECT_TRUE(IsEnabled(host));
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
  form->on_tick = [](TTestForm& f) { f.SetModalResult(vcl::mrOk); };
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);  // the form can run again
}

// The owner is fixed when the window is created. Clearing Application's handle later affects the
// next form, not this one, whose window still names the old host.
TEST_F(ModalRunTest, WindowIsOwnedByTheApplicationsWindowAtItsCreation) {
  win::HWND host = MakeHostWindow();
  Application->SetHandle(host);
  std::unique_ptr<TTestForm> owned(MakeForm());
  win::WindowInfo info;
  ASSERT_TRUE(win::GetWindowInfo(owned->Handle(), info));
  EXPECT_EQ(info.owner, host);
  EXPECT_EQ(info.class_name, "TForm");
  EXPECT_EQ(info.caption, "job");
  EXPECT_EQ(info.width - owned->ClientWidth(), 6);  // the dialog frame

  Application->SetHandle(0);
  ASSERT_TRUE(win::GetWindowInfo(owned->Handle(), info));
  EXPECT_EQ(info.owner, host);  // made earlier: stays with the window it was made under
  std::unique_ptr<TTestForm> unowned(MakeForm());
  ASSERT_TRUE(win::GetWindowInfo(unowned->Handle(), info));
  EXPECT_EQ(info.owner, 0u);
  ASSERT_TRUE(win::GetWindowInfo(unowned->Box1->Handle(), info));
  // Box1 has a window of its own, and as a child it is tied to the form by parent, not by owner.
  EXPECT_EQ(info.parent, unowned->Handle());
}

TEST_F(ModalRunTest, ShownFormIsCentredOnTheDesktop) {
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm& f) { f.SetModalResult(vcl::mrOk); };
  form->ShowModal();
  // Centring uses the outer size on a desktop of 1920 by 1080. A form 312 wide gets a left edge of
  // (1920 - 312) / 2 = 804.
  EXPECT_EQ(form->Left(), (1920 - form->Width()) / 2);
  EXPECT_EQ(form->Top(), (1080 - form->Height()) / 2);
}

// The second call comes from inside the first run, when the form is already visible. It must throw
// without disturbing that run, which goes on to end with mrOk.
TEST_F(ModalRunTest, ShowingAVisibleFormModallyIsRefused) {
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm& f) {
    f.Timer1->SetEnabled(false);
    EXPECT_THROW(f.ShowModal(), rtl::EInvalidOperation);
    f.SetModalResult(vcl::mrOk);
  };
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);
}

// One pump handles both the posted close request and the tick that is due. Hiding the form does
// not stop its timer, so the tick still counts; the second pump finds none because the clock has
// not moved since.
TEST_F(ModalRunTest, ProcessMessagesHandlesWhatIsPendingAndReturns) {
  std::unique_ptr<TTestForm> form(MakeForm());
  form->SetVisible(true);
  win::AdvanceClock(1000);
  win::PostMessage(form->Handle(), win::MessageKind::kClose);
  Application->ProcessMessages();
  EXPECT_EQ(form->ticks, 1);
  EXPECT_FALSE(form->Visible());   // a close request hides a form that is not modal
  Application->ProcessMessages();  // nothing pending: returns at once
  EXPECT_EQ(form->ticks, 1);
}

TEST_F(ModalRunTest, ShowMessageIsOwnedByTheApplicationsWindowAndSpeaksUtf8) {
  VESK_USE_LOCALE(gbk, "zh_CN.GBK");
  win::HWND host = MakeHostWindow();
  Application->SetHandle(host);
  std::unique_ptr<TTestForm> form(MakeForm());
  form->on_tick = [](TTestForm& f) {
    f.Timer1->SetEnabled(false);
    rtl::AnsiString text = rtl::Ansi("调用Vandrel.dll文件失败！");
    // Guards the test itself: if the conversion left the text in UTF-8, the check on the box's
    // text would prove nothing about converting it back.
    EXPECT_NE(text.str(), "调用Vandrel.dll文件失败！");  // GBK bytes, not UTF-8
    testing::internal::CaptureStderr();
    vcl::ShowMessage(text);
    testing::internal::GetCapturedStderr();
    f.SetModalResult(vcl::mrOk);
  };
  form->ShowModal();
  auto shown = win::ShownMessageBoxes();
  // SetUp clears the record of shown boxes, so the one entry must come from this test.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text_utf8, "调用Vandrel.dll文件失败！");
  EXPECT_EQ(shown[0].owner, host);
  // The host was off for the modal run already; the box took the job window too.
  EXPECT_EQ(shown[0].disabled, std::vector<win::HWND>{form->Handle()});
}

}  // namespace

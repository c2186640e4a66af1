// The message box on a real X server: a dialog transient for its owner, with the text and a caption,
// that each of the user's ways of closing it closes.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "win/dialog.h"
#include "win/window.h"
#include "xvfb_server.h"

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using x11_test::TestDisplay;

enum class Way { kReturn, kEscape, kClickOnOk, kCloseButton };

struct Case {
  const char* name;
  Way way;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// What a user sees of the box and does to it, from a thread of its own while the box's loop runs.
struct User {
  bool found = false;
  std::string title;
  Window transient_for = 0;
  Window owner = 0;

  void Act(Way way) {
    TestDisplay display;
    if (display.get() == nullptr) return;
    // The box appears once the test thread has entered it; a missing one ends the wait in the end.
    Window box = 0;
    for (int tries = 0; tries < 2000 && box == 0; ++tries) {
      box = display.FindByClass("MessageBox");
      XWindowAttributes attributes{};
      if (box != 0 &&
          (XGetWindowAttributes(display.get(), box, &attributes) == 0 || attributes.map_state != IsViewable))
        box = 0;
      if (box == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (box == 0) return;
    found = true;
    title = display.Title(box);
    transient_for = display.TransientFor(box);
    owner = display.FindByTitle("message box owner");
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), box, &attributes);
    XEvent event{};
    switch (way) {
      case Way::kReturn:
      case Way::kEscape:
        event.xkey.type = KeyPress;
        event.xkey.window = box;
        event.xkey.root = DefaultRootWindow(display.get());
        event.xkey.keycode = XKeysymToKeycode(display.get(), way == Way::kReturn ? XK_Return : XK_Escape);
        event.xkey.same_screen = True;
        XSendEvent(display.get(), box, True, KeyPressMask, &event);
        break;
      case Way::kClickOnOk:
        // The OK button is centred 12 pixels above the bottom edge, 75 x 23.
        for (int type : {ButtonPress, ButtonRelease}) {
          event = XEvent{};
          event.xbutton.type = type;
          event.xbutton.window = box;
          event.xbutton.root = DefaultRootWindow(display.get());
          event.xbutton.button = Button1;
          event.xbutton.x = attributes.width / 2;
          event.xbutton.y = attributes.height - 12 - 11;
          event.xbutton.same_screen = True;
          XSendEvent(display.get(), box, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                     &event);
        }
        break;
      case Way::kCloseButton:
        display.RequestClose(box);
        break;
    }
    XSync(display.get(), False);
  }
};

class MessageBoxDisplayTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { SKIP_WITHOUT_DISPLAY(); }
};

TEST_P(MessageBoxDisplayTest, ShowsAnOwnedDialogThatTheUserCloses) {
  const win::HWND owner = win::CreateWindow("TApplication", "message box owner", 0, 0, 0, 0, 0, 0);
  ASSERT_NE(owner, 0u);
  win::ClearShownMessageBoxes();
  User user;
  std::thread acting([&user] { user.Act(GetParam().way); });
  win::MessageBox(owner, "调用Vandrel.dll文件失败！", "vesk-host");
  acting.join();
  win::DestroyWindow(owner);

  ASSERT_TRUE(user.found) << "no message box appeared";
  EXPECT_EQ(user.title, "vesk-host");
  EXPECT_NE(user.owner, 0u);
  EXPECT_EQ(user.transient_for, user.owner);
  ASSERT_EQ(win::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(win::ShownMessageBoxes()[0].text_utf8, "调用Vandrel.dll文件失败！");
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxDisplayTest,
                         ::testing::Values(Case{"Return", Way::kReturn}, Case{"Escape", Way::kEscape},
                                           Case{"ClickOnOk", Way::kClickOnOk},
                                           Case{"CloseButton", Way::kCloseButton}),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace

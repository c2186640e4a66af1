// The job window on a real X server: where and how it shows, what it draws, and its close button.
#include <gtest/gtest.h>

#include <memory>

#include "DealWithSqlServerCopy.h"
#include "MorlintDLL.h"
#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "win/backend.h"
#include "win/message.h"
#include "win/window.h"
#include "xvfb_server.h"

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using x11_test::TestDisplay;

constexpr unsigned long kHighlight = 0x0A246A;  // the classic palette's highlight
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kClientPanel = 0xF0F0F0;  // the layout's colour 15790320
constexpr unsigned long kFlatBorder = 0x808080;   // the button shadow of flat borders

// What the test saw on the server while the window ran modally.
struct Seen {
  bool looked = false;
  Window window = 0;
  XWindowAttributes attributes{};
  Window transient_for = 0;
  Window host_window = 0;
  std::vector<long> motif_hints;
  std::vector<long> window_type;
  long min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  unsigned long bar_left_before = 0, bar_right_before = 0, bar_left_after = 0, bar_right_after = 0;
  unsigned long panel_fill = 0, panel_border = 0;
  int label_text_pixels = 0;
};

class JobWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DISPLAY();
    MorlintClearLog();
    host_ = win::CreateWindow("TApplication", "x11 test host", 0, 0, 0, 0, 0, 0);
    vcl::Application->SetHandle(host_);
  }
  void TearDown() override {
    win::SetIdleHook(nullptr);
    if (vcl::Application != nullptr) vcl::Application->SetHandle(0);
    if (host_ != 0) win::DestroyWindow(host_);
  }
  win::HWND host_ = 0;
};

TEST_F(JobWindowDisplayTest,
       ShowsCentredAsAFixedDialogOwnedByTheHostDrawsItsBarAndClosesWith2OnTheCloseButton) {
  std::unique_ptr<TForm_DealWithDAZ> form(new TForm_DealWithDAZ(vcl::Application));
  TestDisplay display;
  ASSERT_NE(display.get(), nullptr);
  Seen seen;
  // Runs once the modal loop has drawn the window and found its queue empty, before the first tick
  // (the manual clock moves only when the loop waits, and this hook runs first).
  win::SetIdleHook([&] {
    if (seen.looked) return;
    seen.looked = true;
    win::Backend().SyncEvents();
    vcl::Application->ProcessMessages();
    win::Backend().SyncEvents();
    Window window = display.FindByTitle("sqlserver拷贝文件预处理");
    seen.window = window;
    if (window == 0) return;
    XGetWindowAttributes(display.get(), window, &seen.attributes);
    seen.transient_for = display.TransientFor(window);
    seen.host_window = display.FindByTitle("x11 test host");
    seen.motif_hints = display.Longs(window, "_MOTIF_WM_HINTS");
    seen.window_type = display.Longs(window, "_NET_WM_WINDOW_TYPE");
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display.get(), window, &hints, &supplied) != 0) {
      seen.min_width = hints.min_width;
      seen.min_height = hints.min_height;
      seen.max_width = hints.max_width;
      seen.max_height = hints.max_height;
    }
    // The bar lies at 2..303 x 40..55 of the client area, inside its panel's and its own flat border.
    seen.bar_left_before = display.Pixel(window, 10, 48);
    seen.bar_right_before = display.Pixel(window, 300, 48);
    seen.panel_fill = display.Pixel(window, 5, 30);
    seen.panel_border = display.Pixel(window, 0, 0);
    seen.label_text_pixels = display.CountDarkerThan(window, 67, 11, 147, 14, 0xC0);
    form->Progress_Step->SetPercent(100);
    win::Backend().SyncEvents();
    seen.bar_left_after = display.Pixel(window, 10, 48);
    seen.bar_right_after = display.Pixel(window, 300, 48);
    display.RequestClose(window);
  });

  const vcl::TModalResult result = form->ShowModal();
  win::SetIdleHook(nullptr);

  ASSERT_TRUE(seen.looked);
  ASSERT_NE(seen.window, 0u) << "no top-level window with the job window's caption";
  EXPECT_EQ(seen.attributes.map_state, IsViewable);
  EXPECT_EQ(seen.attributes.width, 306);
  EXPECT_EQ(seen.attributes.height, 58);
  // Centred on the 1024 x 768 desktop with the class library's dialog frame (3 pixels, 19 of caption)
  // round the client area.
  EXPECT_EQ(seen.attributes.x, (1024 - 312) / 2 + 3);
  EXPECT_EQ(seen.attributes.y, (768 - 83) / 2 + 22);
  EXPECT_NE(seen.host_window, 0u);
  EXPECT_EQ(seen.transient_for, seen.host_window);
  ASSERT_EQ(seen.motif_hints.size(), 5u);
  const long functions = seen.motif_hints[1];
  EXPECT_NE(functions & (1L << 5), 0) << "no close function";
  EXPECT_EQ(functions & ((1L << 3) | (1L << 4) | (1L << 1)), 0) << "minimise, maximise or resize offered";
  ASSERT_EQ(seen.window_type.size(), 1u);
  EXPECT_EQ(static_cast<Atom>(seen.window_type[0]),
            XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_DIALOG", False));
  EXPECT_EQ(seen.min_width, 306);
  EXPECT_EQ(seen.max_width, 306);
  EXPECT_EQ(seen.min_height, 58);
  EXPECT_EQ(seen.max_height, 58);

  EXPECT_EQ(seen.bar_left_before, kWhite);
  EXPECT_EQ(seen.bar_right_before, kWhite);
  EXPECT_EQ(seen.bar_left_after, kHighlight);
  EXPECT_EQ(seen.bar_right_after, kHighlight);
  EXPECT_EQ(seen.panel_fill, kClientPanel);
  EXPECT_EQ(seen.panel_border, kFlatBorder);
  EXPECT_GT(seen.label_text_pixels, 20) << "the label's caption is not drawn";

  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_EQ(MorlintLogCount(), 0) << "the job ran although the window was closed before its first tick";
  EXPECT_TRUE(form->FTempFile.empty());
}

}  // namespace

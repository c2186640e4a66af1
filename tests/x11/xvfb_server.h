// A private X server for the tests that need a display: Xvfb on a display number that it picks
// itself, started before the first test and stopped after the last; when Xvfb is not installed, the
// display tests skip. The environment also chooses the x11 window back-end for the process, before
// anything has used the window system.
#pragma once

#include <string>
#include <vector>

// Xlib's types by their own names, without its headers, whose macros (None, Bool, Status) clash
// with GoogleTest's: test files include GoogleTest first and Xlib after it.
struct _XDisplay;

namespace x11_test {

using XWindow = unsigned long;  // Xlib's Window

// Whether the server runs; when not, Why() says what is missing.
bool DisplayAvailable();
std::string Why();

// A connection of the test's own to the server, for looking at what the back-end put there.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;
  _XDisplay* get() const noexcept { return display_; }

  // The top-level window whose _NET_WM_NAME is `title`, or 0.
  XWindow FindByTitle(const std::string& title);
  // The top-level window whose WM_CLASS class is `class_name`, or 0.
  XWindow FindByClass(const std::string& class_name);
  std::string Title(XWindow window);
  XWindow TransientFor(XWindow window);
  // The colour of one pixel of the window as 0xRRGGBB.
  unsigned long Pixel(XWindow window, int x, int y);
  // How many pixels of the rectangle are darker than `level` in each of red, green and blue.
  int CountDarkerThan(XWindow window, int x, int y, int width, int height, int level);
  // A property of 32-bit items (atoms, hints), empty when the window has none.
  std::vector<long> Longs(XWindow window, const char* property);
  // Sends the window manager's close request (WM_DELETE_WINDOW) and waits until the server has it.
  void RequestClose(XWindow window);

 private:
  _XDisplay* display_;
};

}  // namespace x11_test

// Skips the test when there is no display to run it on.
#define SKIP_WITHOUT_DISPLAY() \
  if (!x11_test::DisplayAvailable()) GTEST_SKIP() << x11_test::Why()

// The window-system back-end: what draws the windows of win/window.h and shows the message dialog.
// One back-end is chosen when the window system is first used and serves the whole process: the
// one named by the environment variable VESK_WINDOW_BACKEND, headless when it is unset.
//
// Headless (the only one built): windows exist only in the registry, painting is counted, the
// message dialog writes to standard error and is answered at once, and the desktop is a fixed
// 1920 x 1080. Nothing is put on a screen and no event comes from outside the process.
//
// An X11 back-end would add: a display connection opened at start-up (chosen when DISPLAY is set
// and asked for), an X window per registered window (created, mapped, moved and titled through the
// notifications below), real drawing in Paint, close requests and exposures turned into posted
// messages (kClose, kPaint) by a reader of the display's events, a message-box window with its own
// modal loop, and a wait that also watches the display's file descriptor (WaitForEvents).
#pragma once

#include <string>

#include "win/window.h"

namespace win {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual const char* Name() const noexcept = 0;

  // Notifications from the registry, called without its lock held, on the thread that made the
  // change. The handle is valid for the duration of the call.
  virtual void WindowCreated(HWND window, const WindowInfo& info) noexcept = 0;
  virtual void WindowChanged(HWND window, const WindowInfo& info) noexcept = 0;
  virtual void WindowDestroyed(HWND window) noexcept = 0;
  virtual void Paint(HWND window) noexcept = 0;

  // Shows the message dialog and returns once the user has closed it.
  virtual void ShowMessageBox(HWND owner, const std::string& text_utf8,
                              const std::string& caption_utf8) noexcept = 0;
  virtual void DesktopSize(int& width, int& height) const noexcept = 0;
};

// The back-end in force, chosen on first use. A name that is not built is reported on standard error
// and headless serves instead.
WindowBackend& Backend() noexcept;

}  // namespace win

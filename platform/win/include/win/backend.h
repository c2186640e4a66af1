// The window-system back-end: what draws the windows of win/window.h and shows the message dialog.
// One back-end is chosen when the window system is first used and serves the whole process: the
// one named by the environment variable VESK_WINDOW_BACKEND, headless when it is unset. Nothing else
// chooses it (a DISPLAY in the environment does not): programs that want a screen set the variable.
//
// Headless (the default): windows exist only in the registry, painting is counted and draws nothing
// (OpenCanvas gives no canvas), the message dialog writes to standard error and is answered at once,
// and the desktop is a fixed 1920 x 1080. Nothing is put on a screen and no event comes from outside
// the process.
//
// X11 ("x11", built when Xlib, Xft and fontconfig are found): one display connection, opened when the
// back-end is chosen (DISPLAY names it; when it cannot be opened, headless serves and standard error
// says why); an X window per top-level window, created, titled, moved, sized, mapped and unmapped
// through the notifications below, transient for its owner's X window; child windows are drawn into
// their top-level window. Close requests of the window manager become kClose (for enabled windows
// only) and exposures kPaint, posted to the window's queue while the queue pumps (PumpEvents); the
// queue's wait also watches the display (WaitForEvents). The message box is a small modal X dialog
// with its own loop. The X11 back-end is for single-threaded use: a window is used only from the
// thread that created it, and the display's events are read on that thread.
//
// Terminal ("terminal", when standard error is a terminal; otherwise headless serves and standard
// error says why): a visible top-level window is one status line on standard error, made of the
// texts its windows draw and of the bars they mark (Canvas::MarkProgress), redrawn in place when it
// changes (a change of the bar alone at most every 100 ms of the process clock) and finished with a
// line end when the window hides or is destroyed. The message dialog ends the line, writes its text
// as headless does and, when standard input is a terminal, waits for Enter. No event comes from
// outside the process, and the desktop is the headless one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "win/canvas.h"
#include "win/window.h"

namespace win {

// How the class library frames a top-level window: the pixels its frame takes from the window's
// bounds on each side (the client area is what remains) and the frame's kind.
struct WindowFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool sizeable = true;      // the user may resize it
  bool dialog = false;       // a dialog frame
  bool system_menu = true;   // a close button and a system menu
  bool minimize_box = true;  // minimise and maximise buttons
  bool maximize_box = true;
};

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

  // The frame of a top-level window, told by the class library after it made the window and before
  // it shows it. The headless back-end has no frames.
  virtual void SetWindowFrame(HWND window, const WindowFrame& frame) noexcept {}
  // A canvas that draws into the window's client area (win/canvas.h), or none when nothing can be
  // drawn there (headless, or a window the back-end does not know).
  virtual std::unique_ptr<Canvas> OpenCanvas(HWND window) noexcept { return nullptr; }

  // For back-ends whose events come from outside the process (a display server). The message queue
  // asks for nothing of a back-end without an event source, so the headless path stays as it was.
  virtual bool HasEventSource() const noexcept { return false; }
  // Turns the events that have arrived into posted messages; true when it posted any.
  virtual bool PumpEvents() noexcept { return false; }
  // First makes sure that every event that the server sent before this call has arrived (a round
  // trip), then pumps; used where the wait must not go on without them (the manual clock).
  virtual bool SyncEvents() noexcept { return false; }
  // Waits until an event may have arrived, Wake is called or `timeout_ms` has passed (UINT64_MAX:
  // no limit). Called without the window system's lock held.
  virtual void WaitForEvents(uint64_t timeout_ms) noexcept {}
  // Ends a WaitForEvents in progress on another thread; safe from any thread, with any lock held.
  virtual void Wake() noexcept {}
};

// The back-end in force, chosen on first use. A name that is not built is reported on standard error
// and headless serves instead.
WindowBackend& Backend() noexcept;

}  // namespace win

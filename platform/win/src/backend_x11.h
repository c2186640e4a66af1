// The X11 back-end's internals, shared by its window, canvas and message-box files. Internal to
// libvesk_win.so; the only file set that includes Xlib.
//
// One display connection for the process. Each top-level window of the registry has an X window the
// size of its client area; child windows have none and are drawn into their top-level window
// through a canvas clipped to their place. The back-end keeps its own copy of every window's record
// (from the registry's notifications) so that it never calls back into the registry while it works.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "win/backend.h"
#include "win/message.h"

namespace win::x11 {

// The classic palette's colours that the back-end draws with itself (its message box, window
// backgrounds).
constexpr Rgb kButtonFace = 0xD4D0C8;
constexpr Rgb kWindowText = 0x000000;

struct WindowRecord {
  WindowInfo info;
  WindowFrame frame;     // zero extents until the class library tells the frame
  ::Window xwindow = 0;  // top-level windows only
};

// A message to post once the back-end's lock is released.
struct PendingPost {
  HWND window = 0;
  MessageKind kind = MessageKind::kNone;
};

class X11Backend final : public WindowBackend {
 public:
  explicit X11Backend(Display* display);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  const char* Name() const noexcept override { return "x11"; }
  void WindowCreated(HWND window, const WindowInfo& info) noexcept override;
  void WindowChanged(HWND window, const WindowInfo& info) noexcept override;
  void WindowDestroyed(HWND window) noexcept override;
  void Paint(HWND window) noexcept override {}
  void ShowMessageBox(HWND owner, const std::string& text_utf8,
                      const std::string& caption_utf8) noexcept override;
  void DesktopSize(int& width, int& height) const noexcept override;
  void SetWindowFrame(HWND window, const WindowFrame& frame) noexcept override;
  std::unique_ptr<Canvas> OpenCanvas(HWND window) noexcept override;
  bool HasEventSource() const noexcept override { return true; }
  bool PumpEvents() noexcept override;
  bool SyncEvents() noexcept override;
  void WaitForEvents(uint64_t timeout_ms) noexcept override;
  void Wake() noexcept override;

  Display* display() const noexcept { return display_; }
  Visual* visual() const noexcept { return DefaultVisual(display_, screen_); }
  Colormap colormap() const noexcept { return DefaultColormap(display_, screen_); }
  // The font for `font` (and for `text_utf8`, which picks a CJK-covering substitute when the font
  // names no language), opened once and kept; nullptr when the font system has nothing at all.
  XftFont* OpenFont(const Font& font, std::string_view text_utf8);

 private:
  friend class MessageBoxWindow;
  // Creates an X window for a top-level window; the caller holds the lock.
  ::Window CreateTopLevelLocked(const WindowInfo& info);
  void ApplyGeometryLocked(WindowRecord& record);
  void ApplyFrameHintsLocked(WindowRecord& record);
  void SetTitle(::Window xwindow, const std::string& caption_utf8);
  void SetDialogHints(::Window xwindow, const WindowFrame& frame, int width, int height);
  // Handles one event of a registered window, queuing the messages it makes.
  void HandleEventLocked(const XEvent& event, std::vector<PendingPost>& posts);
  // Queues a paint for the window and its visible descendants, parents first.
  void QueuePaintTreeLocked(HWND top, std::vector<PendingPost>& posts);
  static bool Post(const std::vector<PendingPost>& posts) noexcept;

  Display* display_;
  int screen_;
  ::Window root_;
  unsigned long background_pixel_ = 0;
  int wake_pipe_[2] = {-1, -1};
  std::recursive_mutex mutex_;
  std::map<HWND, WindowRecord> windows_;
  std::map<::Window, HWND> by_xwindow_;
  std::map<std::tuple<std::string, int, std::string>, XftFont*> fonts_;

 public:
  // Atoms, interned once.
  Atom wm_protocols = 0, wm_delete_window = 0, net_wm_name = 0, utf8_string = 0, motif_wm_hints = 0,
       net_wm_window_type = 0, net_wm_window_type_dialog = 0, net_wm_window_type_normal = 0;
};

// An XftColor for `rgb`; free it with XftColorFree.
bool AllocColor(X11Backend& backend, Rgb rgb, XftColor& color);
// A canvas on `xwindow` whose (0, 0) lies at `origin` and which draws only inside `bounds` less the
// `excluded` rectangles (all in the X window's pixels).
std::unique_ptr<Canvas> MakeCanvas(X11Backend& backend, ::Window xwindow, int origin_x, int origin_y,
                                   const Rect& bounds, const std::vector<Rect>& excluded = {});
// The longest prefix of `text` that is valid UTF-8.
std::string_view ValidUtf8Prefix(std::string_view text) noexcept;
// Whether the text holds characters of the CJK ranges.
bool HasCjk(std::string_view text_utf8) noexcept;

}  // namespace win::x11

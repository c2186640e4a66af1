// The X11 back-end: the display connection, an X window per top-level window, and the display's
// events turned into posted messages.
#include "backend_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "backend_factories.h"

namespace win::x11 {
namespace {

// The window manager's hints of the Motif toolkit, which most window managers read: which functions
// and decorations a window has.
constexpr long kMwmHintsFunctions = 1L << 0, kMwmHintsDecorations = 1L << 1;
// Functions and decorations are numbered separately: resize is 1 << 1 here but 1 << 2 among the
// decorations, so a constant of one set must not go into the other's word.
constexpr long kMwmFuncResize = 1L << 1, kMwmFuncMove = 1L << 2, kMwmFuncMinimize = 1L << 3,
               kMwmFuncMaximize = 1L << 4, kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1, kMwmDecorResizeH = 1L << 2, kMwmDecorTitle = 1L << 3,
               kMwmDecorMenu = 1L << 4, kMwmDecorMinimize = 1L << 5, kMwmDecorMaximize = 1L << 6;

// Xlib's default error handler ends the process; a failed request of a window (one that the window
// manager destroyed, say) must not end the host's.
int ReportXError(Display* display, XErrorEvent* error) {
  // The count is shared by the whole process: the first five errors are printed, later ones are
  // swallowed so that a repeating failure does not flood standard error.
  static int reported = 0;
  if (reported++ < 5) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "win: X11 request %d failed: %s\n", error->request_code, text);
  }
  return 0;
}

// The bounds in info are the outer ones, so the frame is taken off to get the client area. X
// refuses a size of 0, hence the floor: width 5 with borders of 4 and 4 gives -3, which becomes 1.
int ClientWidth(const WindowRecord& r) { return std::max(1, r.info.width - r.frame.left - r.frame.right); }
int ClientHeight(const WindowRecord& r) { return std::max(1, r.info.height - r.frame.top - r.frame.bottom); }

}  // namespace

X11Backend::X11Backend(Display* display)
    : display_(display), screen_(DefaultScreen(display)), root_(RootWindow(display, screen_)) {
  // Xlib keeps one error handler per process, not per display.
  XSetErrorHandler(&ReportXError);
  // Non-blocking at both ends: Wake must not stall on a full pipe, and the drain loop in
  // WaitForEvents ends only because reading an empty pipe fails at once. Without a pipe both ends
  // are -1, which Wake and WaitForEvents check.
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  auto intern = [this](const char* name) { return XInternAtom(display_, name, False); };
  wm_protocols = intern("WM_PROTOCOLS");
  wm_delete_window = intern("WM_DELETE_WINDOW");
  net_wm_name = intern("_NET_WM_NAME");
  utf8_string = intern("UTF8_STRING");
  motif_wm_hints = intern("_MOTIF_WM_HINTS");
  net_wm_window_type = intern("_NET_WM_WINDOW_TYPE");
  net_wm_window_type_dialog = intern("_NET_WM_WINDOW_TYPE_DIALOG");
  net_wm_window_type_normal = intern("_NET_WM_WINDOW_TYPE_NORMAL");
  XColor face{};
  // X colors have 16 bits per channel. Multiplying by 0x101 repeats the byte, so 0xFF becomes
  // 0xFFFF and 0x80 becomes 0x8080, keeping full intensity full.
  face.red = static_cast<unsigned short>(((kButtonFace >> 16) & 0xFF) * 0x101);
  face.green = static_cast<unsigned short>(((kButtonFace >> 8) & 0xFF) * 0x101);
  face.blue = static_cast<unsigned short>((kButtonFace & 0xFF) * 0x101);
  background_pixel_ = XAllocColor(display_, colormap(), &face) ? face.pixel : WhitePixel(display_, screen_);
}

X11Backend::~X11Backend() {
  // The back-end lives as long as the process; this runs only if that ever changes.
  for (auto& [key, font] : fonts_) XftFontClose(display_, font);
  // The connection closes after the fonts, since XftFontClose still needs the open display.
  XCloseDisplay(display_);
  for (int fd : wake_pipe_)
    if (fd >= 0) close(fd);
}

void X11Backend::DesktopSize(int& width, int& height) const noexcept {
  width = DisplayWidth(display_, screen_);
  height = DisplayHeight(display_, screen_);
}

void X11Backend::SetTitle(::Window xwindow, const std::string& caption_utf8) {
  XChangeProperty(display_, xwindow, net_wm_name, utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption_utf8.data()),
                  static_cast<int>(caption_utf8.size()));
  // WM_NAME for window managers that read only that: the same bytes, marked as UTF-8.
  XChangeProperty(display_, xwindow, XA_WM_NAME, utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption_utf8.data()),
                  static_cast<int>(caption_utf8.size()));
}

// Width and height are those of the client area. For a window that is not sizeable they become
// both minimum and maximum, so the hints must be set again after each change of size, or the
// window manager would hold the window to the old one.
void X11Backend::SetDialogHints(::Window xwindow, const WindowFrame& frame, int width, int height) {
  XSizeHints* size = XAllocSizeHints();
  if (size != nullptr) {
    // Static gravity: the client area stays where the class library put it, the frame goes round it.
    size->flags = PPosition | PWinGravity;
    size->win_gravity = StaticGravity;
    if (!frame.sizeable) {
      size->flags |= PMinSize | PMaxSize;
      size->min_width = size->max_width = width;
      size->min_height = size->max_height = height;
    }
    XSetWMNormalHints(display_, xwindow, size);
    XFree(size);
  }
  long functions = kMwmFuncMove, decorations = kMwmDecorBorder | kMwmDecorTitle;
  if (frame.system_menu) {
    functions |= kMwmFuncClose;
    decorations |= kMwmDecorMenu;
  }
  if (frame.sizeable) {
    functions |= kMwmFuncResize;
    decorations |= kMwmDecorResizeH;
  }
  // A dialog gets neither minimize nor maximize, even when its frame asks for the boxes.
  if (frame.minimize_box && !frame.dialog) {
    functions |= kMwmFuncMinimize;
    decorations |= kMwmDecorMinimize;
  }
  if (frame.maximize_box && !frame.dialog) {
    functions |= kMwmFuncMaximize;
    decorations |= kMwmDecorMaximize;
  }
  // Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so the
  // element type must stay long.
  long motif[5] = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0, 0};
  XChangeProperty(display_, xwindow, motif_wm_hints, motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  Atom type = frame.dialog ? net_wm_window_type_dialog : net_wm_window_type_normal;
  XChangeProperty(display_, xwindow, net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
}

::Window X11Backend::CreateTopLevelLocked(const WindowInfo& info) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = background_pixel_;
  // ClientMessage has no bit in the mask: the window manager's close request reaches the client
  // that created the window regardless.
  attributes.event_mask =
      ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask;
  ::Window xwindow =
      XCreateWindow(display_, root_, info.left, info.top, static_cast<unsigned>(std::max(1, info.width)),
                    static_cast<unsigned>(std::max(1, info.height)), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  if (xwindow == 0) return 0;
  // With this protocol declared, the window manager sends a message on close, which
  // HandleEventLocked turns into kClose. Without it, closing the window could cut the whole
  // display connection.
  XSetWMProtocols(display_, xwindow, &wm_delete_window, 1);
  SetTitle(xwindow, info.caption);
  XClassHint class_hint{const_cast<char*>("vesk"), const_cast<char*>(info.class_name.c_str())};
  XSetClassHint(display_, xwindow, &class_hint);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  XSetWMHints(display_, xwindow, &wm_hints);
  // The window manager is told of the owner only when that has an X window of its own.
  if (auto owner = windows_.find(info.owner); owner != windows_.end() && owner->second.xwindow != 0)
    XSetTransientForHint(display_, xwindow, owner->second.xwindow);
  return xwindow;
}

// Turns outer bounds into the client area that X is given: left 100 and width 300 with borders of
// 4 and 4 put it at 104, 292 wide.
void X11Backend::ApplyGeometryLocked(WindowRecord& record) {
  XMoveResizeWindow(display_, record.xwindow, record.info.left + record.frame.left,
                    record.info.top + record.frame.top, static_cast<unsigned>(ClientWidth(record)),
                    static_cast<unsigned>(ClientHeight(record)));
}

void X11Backend::ApplyFrameHintsLocked(WindowRecord& record) {
  SetDialogHints(record.xwindow, record.frame, ClientWidth(record), ClientHeight(record));
}

void X11Backend::WindowCreated(HWND window, const WindowInfo& info) noexcept {
  try {
    std::lock_guard lock(mutex_);
    // Children get a record too, though no X window: QueuePaintTreeLocked finds them here when
    // their top-level window is exposed.
    WindowRecord& record = windows_[window];
    record.info = info;
    if (info.parent == 0) {
      record.xwindow = CreateTopLevelLocked(info);
      if (record.xwindow != 0) by_xwindow_[record.xwindow] = window;
      if (info.visible) XMapWindow(display_, record.xwindow);
    }
    // Xlib buffers requests; without the flush the window might not appear until some later call
    // sends them.
    XFlush(display_);
  } catch (...) {
    // Out of memory: the window stays off the screen; the registry still has it.
  }
}

void X11Backend::WindowChanged(HWND window, const WindowInfo& info) noexcept {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  WindowRecord& record = it->second;
  // The old state is kept so that X is sent only what differs.
  const WindowInfo before = record.info;
  record.info = info;
  if (record.xwindow == 0) return;
  if (info.caption != before.caption) SetTitle(record.xwindow, info.caption);
  if (info.left != before.left || info.top != before.top || info.width != before.width ||
      info.height != before.height) {
    ApplyGeometryLocked(record);
    ApplyFrameHintsLocked(record);
  }
  if (info.visible && !before.visible) XMapRaised(display_, record.xwindow);
  // Withdrawing, unlike a plain unmap, also notifies the window manager, so that it lets go of a
  // minimized window too.
  if (!info.visible && before.visible) XWithdrawWindow(display_, record.xwindow, screen_);
  XFlush(display_);
}

void X11Backend::WindowDestroyed(HWND window) noexcept {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  if (it->second.xwindow != 0) {
    // Events still queued for this X window no longer find an entry and are dropped by
    // HandleEventLocked.
    by_xwindow_.erase(it->second.xwindow);
    XDestroyWindow(display_, it->second.xwindow);
    XFlush(display_);
  }
  windows_.erase(it);
}

// The outer bounds stay as they are; a new frame moves and resizes the client area within them.
// Child windows are ignored.
void X11Backend::SetWindowFrame(HWND window, const WindowFrame& frame) noexcept {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.xwindow == 0) return;
  it->second.frame = frame;
  ApplyGeometryLocked(it->second);
  ApplyFrameHintsLocked(it->second);
  XFlush(display_);
}

// Parents come before their children, and a hidden child cuts off all below it. If 2 lies in 1 and
// 3 in 2, the posts are 1, 2, 3; with 2 hidden, just 1. The list grows during the walk, so it is
// indexed rather than iterated.
void X11Backend::QueuePaintTreeLocked(HWND top, std::vector<PendingPost>& posts) {
  std::vector<HWND> tree{top};
  for (size_t i = 0; i < tree.size(); ++i) {
    posts.push_back(PendingPost{tree[i], MessageKind::kPaint});
    for (const auto& [handle, record] : windows_) {
      if (record.info.parent == tree[i] && record.info.visible) tree.push_back(handle);
    }
  }
}

// Runs under the mutex, so it only collects messages; PumpEvents posts them once the lock is
// released.
void X11Backend::HandleEventLocked(const XEvent& event, std::vector<PendingPost>& posts) {
  auto found = by_xwindow_.find(event.xany.window);
  if (found == by_xwindow_.end()) return;
  const HWND window = found->second;
  // The lookup relies on both maps being changed together under the mutex.
  const WindowRecord& record = windows_.at(window);
  switch (event.type) {
    case ClientMessage:
      // The window manager's close button, system menu or Alt+F4; a disabled window ignores it.
      if (event.xclient.message_type == wm_protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window && record.info.enabled)
        posts.push_back(PendingPost{window, MessageKind::kClose});
      break;
    case Expose:
      // The count tells how many Expose events still follow: a series of 2, 1, 0 queues one paint,
      // at the last.
      if (event.xexpose.count == 0) QueuePaintTreeLocked(window, posts);
      break;
    default:
      break;
  }
}

// True means there was something to post, not that each window still existed to receive it.
bool X11Backend::Post(const std::vector<PendingPost>& posts) noexcept {
  for (const PendingPost& post : posts) PostMessage(post.window, post.kind);
  return !posts.empty();
}

bool X11Backend::PumpEvents() noexcept {
  std::vector<PendingPost> posts;
  try {
    std::lock_guard lock(mutex_);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      HandleEventLocked(event, posts);
    }
  } catch (...) {
    // Out of memory: the messages made so far are posted; the rest of the events are lost.
  }
  return Post(posts);
}

bool X11Backend::SyncEvents() noexcept {
  // Waits until the server has handled all requests sent so far, so the events they caused are
  // there to pump; False keeps queued events.
  XSync(display_, False);
  return PumpEvents();
}

void X11Backend::WaitForEvents(uint64_t timeout_ms) noexcept {
  XFlush(display_);
  // Events that Xlib has already read from the socket are invisible to poll, which could then
  // sleep although there is work.
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  pollfd watched[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  // A timeout too large for int becomes -1, which waits without limit.
  const int timeout = timeout_ms >= static_cast<uint64_t>(INT_MAX) ? -1 : static_cast<int>(timeout_ms);
  if (poll(watched, wake_pipe_[0] >= 0 ? 2 : 1, timeout) > 0 && (watched[1].revents & POLLIN) != 0) {
    // Emptying the pipe merges several wakes into one; a byte left behind would end the next wait
    // at once.
    char drain[64];
    while (read(wake_pipe_[0], drain, sizeof drain) > 0) {
    }
  }
}

// Takes no lock, so it can interrupt a wait from any thread. A byte written just before poll
// starts stays in the pipe, so that wake is not lost.
void X11Backend::Wake() noexcept {
  if (wake_pipe_[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(wake_pipe_[1], &byte, 1);  // a full pipe is awake already
}

}  // namespace win::x11

namespace win::detail {

WindowBackend* CreateX11Backend(std::string& why) {
  // Xlib may be reached from more than one thread (a post wakes the wait from anywhere).
  XInitThreads();
  const char* name = XDisplayName(nullptr);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    why = std::string("cannot open the X display \"") + (name != nullptr ? name : "") + "\"";
    return nullptr;
  }
  try {
    return new x11::X11Backend(display);
  } catch (...) {
    // A constructor that threw gets no destructor call, so the connection is closed here; after
    // success the back-end owns it.
    XCloseDisplay(display);
    why = "out of memory for the X11 back-end";
    return nullptr;
  }
}

}  // namespace win::detail

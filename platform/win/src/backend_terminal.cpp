// The terminal back-end: no display, and standard error a terminal. A visible top-level window is
// shown as one status line on standard error: what its windows drew (texts, and bars that said they
// are bars), composed by terminal_line.h and redrawn in place with a carriage return when it changes.
// A change of the bar alone is drawn at most once per kRedrawIntervalMs of the process clock; one
// that comes sooner waits for the next change or for the window to close, whichever comes first. A
// change of a text is drawn at once. When the window hides or is destroyed, its line is finished
// with a line end.
//
// The message box ends the status line, writes its text as the headless back-end does and, when
// standard input is a terminal, waits until the user presses Enter; otherwise it counts as answered
// at once.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "backend_factories.h"
#include "terminal_line.h"
#include "win/clock.h"

namespace win {
namespace {

constexpr uint64_t kRedrawIntervalMs = 100;

void WriteAll(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the terminal went away: nothing more can be shown
    text.remove_prefix(static_cast<size_t>(written));
  }
}

int TerminalColumns(int fd) noexcept {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

class TerminalBackend;

// Records what is drawn into one window; the line is looked at again when the canvas closes.
class TerminalCanvas final : public Canvas {
 public:
  TerminalCanvas(TerminalBackend& backend, HWND window) : backend_(backend), window_(window) {}
  ~TerminalCanvas() override;
  void FillRect(const Rect& rect, Rgb color) noexcept override;
  void DrawText(int left, int top, std::string_view text_utf8, const Font& font) noexcept override;
  TextExtent MeasureText(std::string_view text_utf8, const Font& font) noexcept override {
    // A cell is half the em wide; a wide character takes two.
    return TextExtent{detail::DisplayWidth(text_utf8) * std::max(1, font.pixel_height / 2),
                      std::max(1, font.pixel_height)};
  }
  void SetClip(const Rect& rect) noexcept override { clip_ = rect; }
  void ClearClip() noexcept override { clip_ = kEverywhere; }
  void MarkProgress(const Rect& rect, int percent) noexcept override;

 private:
  static constexpr Rect kEverywhere{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
  TerminalBackend& backend_;
  HWND window_;
  Rect clip_ = kEverywhere;
};

class TerminalBackend final : public WindowBackend {
 public:
  TerminalBackend(int out_fd, int in_fd) : out_fd_(out_fd), in_fd_(in_fd) {}
  const char* Name() const noexcept override { return "terminal"; }

  void WindowCreated(HWND window, const WindowInfo& info) noexcept override {
    std::lock_guard lock(mutex_);
    try {
      windows_[window] = info;
    } catch (...) {
      // Out of memory: the window is not shown on the line.
    }
  }
  void WindowChanged(HWND window, const WindowInfo& info) noexcept override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    try {
      it->second = info;
    } catch (...) {
      return;
    }
    RefreshLocked();
  }
  void WindowDestroyed(HWND window) noexcept override {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
    drawn_.erase(window);
    RefreshLocked();
  }
  void Paint(HWND) noexcept override {}

  void ShowMessageBox(HWND, const std::string& text_utf8, const std::string& caption_utf8) noexcept override {
    const bool wait = isatty(in_fd_) == 1;
    {
      std::lock_guard lock(mutex_);
      FinishLineLocked();
      try {
        WriteAll(out_fd_, detail::MessageBoxReport(text_utf8, caption_utf8));
      } catch (...) {
        // Out of memory: the text is lost; the dialog is still answered.
      }
      if (wait) WriteAll(out_fd_, "Press Enter to close the message box. ");
    }
    if (!wait) return;
    // The user's Enter ends the dialog; so does the end of the input.
    for (char c = 0; c != '\n';) {
      const ssize_t got = read(in_fd_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
    }
  }

  void DesktopSize(int& width, int& height) const noexcept override {
    width = 1920;
    height = 1080;
  }

  std::unique_ptr<Canvas> OpenCanvas(HWND window) noexcept override {
    std::lock_guard lock(mutex_);
    if (windows_.find(window) == windows_.end()) return nullptr;
    try {
      return std::make_unique<TerminalCanvas>(*this, window);
    } catch (...) {
      return nullptr;
    }
  }

  // The canvas's records, in the window's client coordinates.
  void Fill(HWND window, const Rect& rect) noexcept {
    std::lock_guard lock(mutex_);
    auto it = drawn_.find(window);
    if (it == drawn_.end()) return;
    // Whatever the fill paints over, even in part, is gone.
    std::erase_if(it->second,
                  [&rect](const detail::DrawnItem& item) { return !Intersect(item.rect, rect).Empty(); });
  }
  void Add(HWND window, detail::DrawnItem item) noexcept {
    if (item.rect.Empty()) return;
    std::lock_guard lock(mutex_);
    try {
      drawn_[window].push_back(std::move(item));
    } catch (...) {
      // Out of memory: the item does not show on the line.
    }
  }
  void CanvasClosed() noexcept {
    std::lock_guard lock(mutex_);
    RefreshLocked();
  }

 private:
  bool IsVisibleTopLevelLocked(HWND window) const {
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.parent == 0 && it->second.visible;
  }

  // The top-level window of `window` and the offset of its client area in that window's; false when
  // it or a window between them is hidden.
  bool PlaceLocked(HWND window, HWND& top, int& dx, int& dy) const {
    dx = dy = 0;
    for (HWND at = window;;) {
      auto it = windows_.find(at);
      if (it == windows_.end() || !it->second.visible) return false;
      if (it->second.parent == 0) {
        top = at;
        return true;
      }
      dx += it->second.left;
      dy += it->second.top;
      at = it->second.parent;
    }
  }

  detail::TerminalLine ComposeLocked(HWND top) const {
    std::vector<detail::DrawnItem> items;
    for (const auto& [window, drawn] : drawn_) {
      HWND at_top = 0;
      int dx = 0, dy = 0;
      if (!PlaceLocked(window, at_top, dx, dy) || at_top != top) continue;
      for (detail::DrawnItem item : drawn) {
        item.rect =
            Rect{item.rect.left + dx, item.rect.top + dy, item.rect.right + dx, item.rect.bottom + dy};
        items.push_back(std::move(item));
      }
    }
    return detail::ComposeLine(std::move(items), TerminalColumns(out_fd_));
  }

  void DrawLocked(const detail::TerminalLine& line) {
    WriteAll(out_fd_, "\r" + line.text + "\x1b[K");
    drawn_line_ = line;
    pending_ = false;
    last_draw_ = TickCount();
  }

  void FinishLineLocked() noexcept {
    if (shown_ == 0) return;
    try {
      if (pending_) DrawLocked(pending_line_);
    } catch (...) {
      // Out of memory: the last state is not drawn; the line still ends.
    }
    WriteAll(out_fd_, "\n");
    shown_ = 0;
    pending_ = false;
    drawn_line_ = detail::TerminalLine{};
  }

  // Looks at the line again after a change: finishes it when its window went away, and draws what
  // changed, within the rate.
  void RefreshLocked() noexcept {
    try {
      if (shown_ != 0 && !IsVisibleTopLevelLocked(shown_)) FinishLineLocked();
      HWND top = shown_;
      detail::TerminalLine line;
      if (top != 0) {
        line = ComposeLocked(top);
      } else {
        // The newest visible top-level window that shows anything takes the line.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
          if (!IsVisibleTopLevelLocked(it->first)) continue;
          line = ComposeLocked(it->first);
          if (line.text.empty()) continue;
          top = it->first;
          break;
        }
        if (top == 0) return;
        shown_ = top;
        DrawLocked(line);
        return;
      }
      if (line.text == drawn_line_.text) {
        pending_ = false;
        return;
      }
      if (line.captions != drawn_line_.captions || TickCount() - last_draw_ >= kRedrawIntervalMs) {
        DrawLocked(line);
      } else {
        pending_line_ = std::move(line);
        pending_ = true;
      }
    } catch (...) {
      // Out of memory: this change is not drawn; a later one may be.
    }
  }

  const int out_fd_;
  const int in_fd_;
  std::mutex mutex_;
  std::map<HWND, WindowInfo> windows_;                    // ordered by handle: oldest first
  std::map<HWND, std::vector<detail::DrawnItem>> drawn_;  // per window, in its client coordinates
  HWND shown_ = 0;                                        // the window on the line, 0: none
  detail::TerminalLine drawn_line_;
  detail::TerminalLine pending_line_;
  bool pending_ = false;
  uint64_t last_draw_ = 0;
};

TerminalCanvas::~TerminalCanvas() { backend_.CanvasClosed(); }

void TerminalCanvas::FillRect(const Rect& rect, Rgb) noexcept {
  backend_.Fill(window_, Intersect(rect, clip_));
}

void TerminalCanvas::DrawText(int left, int top, std::string_view text_utf8, const Font& font) noexcept {
  if (text_utf8.empty()) return;
  const TextExtent extent = MeasureText(text_utf8, font);
  try {
    backend_.Add(window_, detail::DrawnItem{
                              Intersect(Rect{left, top, left + extent.width, top + extent.height}, clip_),
                              std::string(text_utf8), -1});
  } catch (...) {
    // Out of memory: the text does not show on the line.
  }
}

void TerminalCanvas::MarkProgress(const Rect& rect, int percent) noexcept {
  backend_.Add(window_,
               detail::DrawnItem{Intersect(rect, clip_), std::string(), std::clamp(percent, 0, 100)});
}

}  // namespace

namespace detail {

WindowBackend* CreateTerminalBackend(std::string& why) {
  if (isatty(STDERR_FILENO) != 1) {
    why = "standard error is not a terminal";
    return nullptr;
  }
  return new TerminalBackend(STDERR_FILENO, STDIN_FILENO);
}

}  // namespace detail
}  // namespace win

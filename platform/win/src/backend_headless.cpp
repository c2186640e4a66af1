// The headless back-end: no display; the registry is the whole window system.
#include <cstdio>

#include "backend_factories.h"

namespace win {
namespace {

class HeadlessBackend final : public WindowBackend {
 public:
  const char* Name() const noexcept override { return "headless"; }
  void WindowCreated(HWND, const WindowInfo&) noexcept override {}
  void WindowChanged(HWND, const WindowInfo&) noexcept override {}
  void WindowDestroyed(HWND) noexcept override {}
  void Paint(HWND) noexcept override {}

  // The text goes to standard error so that a run without a screen still shows what the user
  // would have read; the dialog counts as closed by its OK button at once.
  void ShowMessageBox(HWND, const std::string& text_utf8, const std::string& caption_utf8) noexcept override {
    try {
      std::fputs(detail::MessageBoxReport(text_utf8, caption_utf8).c_str(), stderr);
    } catch (...) {
      // Out of memory: the text is lost; the dialog still counts as answered.
    }
    std::fflush(stderr);
  }

  void DesktopSize(int& width, int& height) const noexcept override {
    width = 1920;
    height = 1080;
  }
};

}  // namespace

namespace detail {

WindowBackend* CreateHeadlessBackend() { return new HeadlessBackend(); }

std::string MessageBoxReport(const std::string& text_utf8, const std::string& caption_utf8) {
  return "[message box" + (caption_utf8.empty() ? std::string() : ": " + caption_utf8) + "] " + text_utf8 +
         "\n";
}

}  // namespace detail
}  // namespace win

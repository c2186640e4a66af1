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
    std::fprintf(stderr, "[message box%s%s] %s\n", caption_utf8.empty() ? "" : ": ", caption_utf8.c_str(),
                 text_utf8.c_str());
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

}  // namespace detail
}  // namespace win

// The headless back-end: no display; the registry is the whole window system.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/backend.h"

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

namespace {

// VESK_WINDOW_BACKEND names the back-end; headless is the only one built, so any other name is
// reported once and headless serves instead.
WindowBackend* ChooseBackend() {
  const char* wanted = std::getenv("VESK_WINDOW_BACKEND");
  if (wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, "headless") != 0)
    std::fprintf(stderr, "win: the window-system back-end \"%s\" is not built; using headless\n", wanted);
  return new HeadlessBackend();
}

}  // namespace

WindowBackend& Backend() noexcept {
  // Chosen once, at first use, and never destroyed: windows may be torn down while the process exits.
  static WindowBackend* backend = ChooseBackend();
  return *backend;
}

}  // namespace win

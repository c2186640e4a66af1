// Chooses the back-end of the process, once, from VESK_WINDOW_BACKEND.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_factories.h"

namespace win {
namespace {

WindowBackend* ChooseBackend() {
  const char* wanted = std::getenv("VESK_WINDOW_BACKEND");
  if (wanted == nullptr || *wanted == '\0' || std::strcmp(wanted, "headless") == 0)
    return detail::CreateHeadlessBackend();
  const bool x11 = std::strcmp(wanted, "x11") == 0;
  if (x11 || std::strcmp(wanted, "terminal") == 0) {
    std::string why;
    if (WindowBackend* backend = x11 ? detail::CreateX11Backend(why) : detail::CreateTerminalBackend(why))
      return backend;
    std::fprintf(stderr, "win: %s; using the headless back-end\n", why.c_str());
    return detail::CreateHeadlessBackend();
  }
  std::fprintf(stderr,
               "win: there is no window-system back-end \"%s\" (known: headless, terminal, x11); using "
               "headless\n",
               wanted);
  return detail::CreateHeadlessBackend();
}

}  // namespace

WindowBackend& Backend() noexcept {
  // Chosen once, at first use, and never destroyed: windows may be torn down while the process exits.
  static WindowBackend* backend = ChooseBackend();
  return *backend;
}

}  // namespace win

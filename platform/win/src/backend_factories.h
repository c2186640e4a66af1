// The back-ends that the build provides, one factory each. Internal to libvesk_win.so.
#pragma once

#include <string>

#include "win/backend.h"

namespace win::detail {

WindowBackend* CreateHeadlessBackend();
// The terminal back-end on standard error (and standard input for the message box); nullptr with
// `why` set when standard error is not a terminal.
WindowBackend* CreateTerminalBackend(std::string& why);
// The message box as the headless back-end writes it, one line with its line end.
std::string MessageBoxReport(const std::string& text_utf8, const std::string& caption_utf8);
// The X11 back-end on the display that DISPLAY names; nullptr with `why` set when it is not built or
// the display cannot be opened.
WindowBackend* CreateX11Backend(std::string& why);

}  // namespace win::detail

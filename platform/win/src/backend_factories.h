// The back-ends that the build provides, one factory each. Internal to libvesk_win.so.
#pragma once

#include <string>

#include "win/backend.h"

namespace win::detail {

WindowBackend* CreateHeadlessBackend();
// The X11 back-end on the display that DISPLAY names; nullptr with `why` set when it is not built or
// the display cannot be opened.
WindowBackend* CreateX11Backend(std::string& why);

}  // namespace win::detail

// The X11 back-end of a build without Xlib, Xft or fontconfig: it says so and serves nothing.
#include "backend_factories.h"

namespace win::detail {

WindowBackend* CreateX11Backend(std::string& why) {
  why = "the X11 back-end is not built (libx11, libxft or fontconfig were missing when it was built)";
  return nullptr;
}

}  // namespace win::detail

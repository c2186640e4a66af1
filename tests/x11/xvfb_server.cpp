/*
 * Runs an Xvfb process around the whole test program and reads back, over separate Xlib
 * connections, what the window back-end put on it. Two global environments register during static
 * initialisation; GoogleTest sets them up in that order and tears them down in reverse, so the
 * server outlives the plug-in. Setup either exports DISPLAY and the back-end choice and raises the
 * available flag, or leaves a reason for the skip message. A TestDisplay finds the server through
 * DISPLAY, so it is created after setup, and callers check get() before using the lookups.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "plugin_in_process.h"

extern char** environ;

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11_test {
namespace {

bool g_available = false;
std::string g_why = "the X server has not been started";

// Starts Xvfb with -displayfd, which makes it choose a free display number and write it once it
// accepts connections.
class XvfbEnvironment : public ::testing::Environment {
 public:
  // The write end of the pipe is inherited by Xvfb under the same descriptor number, which is why
  // that number can be passed as an argument.
  void SetUp() override {
    int fds[2];
    if (pipe(fds) != 0) {
      g_why = "no pipe for Xvfb";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd",  fd,          "-screen",
                                  "0",    "1024x768x24", "-nolisten", "tcp"};
    // Holds pointers into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Xvfb now has the only write end, so if it exits early the read below ends instead of
    // blocking.
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      // A failed spawn leaves the pid unspecified; 0 tells TearDown() there is no process.
      pid_ = 0;
      g_why = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // End of file came before any digit. pid_ stays set, so TearDown() still reaps the process.
    if (number.empty()) {
      g_why = "Xvfb did not start";
      return;
    }
    // Xvfb writing "99" and a newline gives DISPLAY ":99".
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("VESK_WINDOW_BACKEND", "x11", 1);
    g_available = true;
  }

  void TearDown() override {
    // Signalling pid 0 would hit the test program's own process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
};

// The server first, so that the window system finds the display when the plug-in's code first uses
// it; then the plug-in's code as the library's load sets it up (manual clock included).
[[maybe_unused]] ::testing::Environment* const kXvfb =
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment());
[[maybe_unused]] ::testing::Environment* const kPlugin =
    ::testing::AddGlobalTestEnvironment(new vesk_test::PluginInProcess(/*shared_memory_manager=*/true));

}  // namespace

bool DisplayAvailable() { return g_available; }
std::string Why() { return g_why; }

TestDisplay::TestDisplay() : display_(XOpenDisplay(nullptr)) {}

TestDisplay::~TestDisplay() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Reads at most 1024 units of 32 bits, that is 4096 bytes. A missing property or one of another
// type gives an empty title.
std::string TestDisplay::Title(Window window) {
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False, utf8,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Searches only the root's direct children, which is enough because no window manager is started
// that could wrap them in frames. The XSync settles this connection alone, not requests still
// buffered on the back-end's.
Window TestDisplay::FindByTitle(const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  XSync(display_, False);
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    if (Title(children[i]) == title) found = children[i];
  if (children != nullptr) XFree(children);
  return found;
}

Window TestDisplay::FindByClass(const std::string& class_name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  XSync(display_, False);
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XClassHint hint{};
    if (XGetClassHint(display_, children[i], &hint) != 0) {
      if (hint.res_class != nullptr && class_name == hint.res_class) found = children[i];
      // XGetClassHint allocates both strings, so they are freed for each window, matching or not.
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

Window TestDisplay::TransientFor(Window window) {
  Window owner = 0;
  return XGetTransientForHint(display_, window, &owner) != 0 ? owner : 0;
}

unsigned long TestDisplay::Pixel(Window window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  // Lies outside 0xRRGGBB, so it equals no colour, and its channels of 0xFF do not count as dark.
  if (image == nullptr) return ~0UL;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XColor color{};
  color.pixel = pixel;
  XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &color);
  // XQueryColor gives 16 bits a channel; the high byte is kept, so 0x0A0A becomes 0x0A.
  return ((color.red >> 8) << 16) | ((color.green >> 8) << 8) | (color.blue >> 8);
}

int TestDisplay::CountDarkerThan(Window window, int x, int y, int width, int height, int level) {
  int count = 0;
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column) {
      unsigned long rgb = Pixel(window, column, row);
      // All three channels must be below the level: with 0xC0, pure red does not count.
      if (static_cast<int>(rgb >> 16 & 0xFF) < level && static_cast<int>(rgb >> 8 & 0xFF) < level &&
          static_cast<int>(rgb & 0xFF) < level)
        ++count;
    }
  return count;
}

std::vector<long> TestDisplay::Longs(Window window, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib delivers 32-bit items as C longs, even where a long has 64 bits.
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return values;
}

void TestDisplay::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window. The
  // sync does not wait for that client to react.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

}  // namespace x11_test

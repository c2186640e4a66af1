// Windows of the window system, process-wide (libvesk_win.so). A window belongs to the thread that
// created it; a top-level window may have an owner. The back-end that draws them (win/backend.h) is
// headless unless X11 is asked for; headless, windows exist, can be found, enabled, shown and
// closed, and nothing is put on a screen. Nothing here throws; a failure is a 0 handle or false.
//
// Thread safety: every function may be called from any thread. A window's procedure runs only on
// the thread that dispatches its messages, normally its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

using HWND = uint64_t;  // 0 is none

struct Message;

struct WindowInfo {
  std::string class_name;
  std::string caption;  // UTF-8
  HWND owner = 0;       // top-level windows: the owner window, or 0
  HWND parent = 0;      // child windows: the parent window, or 0
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  bool enabled = true;
  uint64_t thread = 0;  // ThreadId() of the creating thread
};

// Creates a window on the calling thread; `parent` makes it a child, else `owner` owns it. A parent
// or owner that is not a window gives 0.
HWND CreateWindow(const std::string& class_name, const std::string& caption_utf8, HWND owner, HWND parent,
                  int left, int top, int width, int height);
// Destroys the window and its children; removes their pending messages and timers.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool GetWindowInfo(HWND window, WindowInfo& info);
bool SetWindowCaption(HWND window, const std::string& caption_utf8);
bool SetWindowBounds(HWND window, int left, int top, int width, int height);
// Showing a window queues a paint for it and for its visible children.
bool ShowWindow(HWND window, bool visible);
bool EnableWindow(HWND window, bool enabled);
// The visible top-level windows of a thread (0: the calling thread), oldest first.
std::vector<HWND> ThreadTopLevelWindows(uint64_t thread = 0);
// The first window, of any thread, whose caption is `caption_utf8`; 0 if none.
HWND FindWindowByCaption(const std::string& caption_utf8);
// An identifier of the calling thread, stable for its lifetime.
uint64_t ThreadId();

// The procedure that handles a window's messages, with a context pointer of its module (the class
// library puts its control there). The window system stores both and never calls them itself: the
// module that takes a message from the queue looks them up and calls them, so errors stay on its
// side of the boundary.
using WindowProc = void (*)(void* context, const Message& message);
bool SetWindowProc(HWND window, WindowProc proc, void* context);
// False when the window does not exist or has no procedure.
bool GetWindowProc(HWND window, WindowProc& proc, void*& context);

// The back-end's record of drawing: how many times a window was painted.
int PaintCount(HWND window);
void NotePaint(HWND window);

}  // namespace win

// Windows of the window system, process-wide (libvesk_win.so). A window belongs to the thread that
// created it; a top-level window may have an owner. The back-end that draws them is headless here:
// windows exist, can be found, enabled, shown and closed, and nothing is put on a screen. Nothing
// here throws; a failure is a 0 handle or false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

using HWND = uint64_t;  // 0 is none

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

// Creates a window on the calling thread; `parent` makes it a child, else `owner` owns it.
HWND CreateWindow(const std::string& class_name, const std::string& caption_utf8, HWND owner, HWND parent,
                  int left, int top, int width, int height);
// Destroys the window and its children; removes its pending messages and timers.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool GetWindowInfo(HWND window, WindowInfo& info);
bool SetWindowCaption(HWND window, const std::string& caption_utf8);
bool SetWindowBounds(HWND window, int left, int top, int width, int height);
bool ShowWindow(HWND window, bool visible);
bool EnableWindow(HWND window, bool enabled);
// The visible top-level windows of a thread (0: the calling thread), oldest first.
std::vector<HWND> ThreadTopLevelWindows(uint64_t thread = 0);
// The first window, of any thread, whose caption is `caption_utf8`; 0 if none.
HWND FindWindowByCaption(const std::string& caption_utf8);
// An identifier of the calling thread, stable for its lifetime.
uint64_t ThreadId();

// The back-end's record of drawing: how many times a window was painted.
int PaintCount(HWND window);
void NotePaint(HWND window);

}  // namespace win

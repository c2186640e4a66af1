// The message dialog of the window system: a text and an OK button, modal, owned by `owner`. The
// headless back-end writes the text to standard error, records it and answers at once.
#pragma once

#include <string>
#include <vector>

#include "win/window.h"

namespace win {

struct MessageBoxRecord {
  std::string text_utf8;
  std::string caption_utf8;
  HWND owner = 0;
  // The top-level windows that the dialog disabled while it showed and enabled again after.
  std::vector<HWND> disabled;
};

// Shows the dialog and returns once it has been closed. While it shows, the visible, enabled
// top-level windows of the owner's thread (of the calling thread when there is no owner) are
// disabled; those it disabled are enabled again when it closes.
void MessageBox(HWND owner, const std::string& text_utf8, const std::string& caption_utf8);

// For tests: the dialogs shown so far, process-wide, and clearing that record.
std::vector<MessageBoxRecord> ShownMessageBoxes();
void ClearShownMessageBoxes();

}  // namespace win

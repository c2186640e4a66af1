// The message dialog: disables the owner thread's windows, lets the back-end show it, then enables
// them again and records what was shown.
#include "win/dialog.h"

#include <mutex>

#include "win/backend.h"

namespace win {
namespace {

struct Shown {
  std::mutex mutex;
  std::vector<MessageBoxRecord> records;
};

Shown& GetShown() {
  static Shown* shown = new Shown();
  return *shown;
}

}  // namespace

void MessageBox(HWND owner, const std::string& text_utf8, const std::string& caption_utf8) {
  try {
    MessageBoxRecord record;
    record.text_utf8 = text_utf8;
    record.caption_utf8 = caption_utf8;
    record.owner = owner;
    WindowInfo owner_info;
    uint64_t thread = owner != 0 && GetWindowInfo(owner, owner_info) ? owner_info.thread : ThreadId();
    for (HWND window : ThreadTopLevelWindows(thread)) {
      WindowInfo info;
      if (GetWindowInfo(window, info) && info.enabled && EnableWindow(window, false))
        record.disabled.push_back(window);
    }
    Backend().ShowMessageBox(owner, text_utf8, caption_utf8);
    for (HWND window : record.disabled) EnableWindow(window, true);
    Shown& shown = GetShown();
    std::lock_guard lock(shown.mutex);
    shown.records.push_back(std::move(record));
  } catch (...) {
    // Out of memory while recording: the dialog has been shown; only the record is lost.
  }
}

std::vector<MessageBoxRecord> ShownMessageBoxes() {
  Shown& shown = GetShown();
  std::lock_guard lock(shown.mutex);
  try {
    return shown.records;
  } catch (...) {
    return {};
  }
}

void ClearShownMessageBoxes() {
  Shown& shown = GetShown();
  std::lock_guard lock(shown.mutex);
  shown.records.clear();
}

}  // namespace win

// The terminal back-end's status line: what the windows of one top-level window drew, as one line
// of text. Internal to libvesk_win.so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/canvas.h"

namespace win::detail {

// A text or a progress bar that a canvas drew, in the top-level window's client coordinates.
struct DrawnItem {
  Rect rect;
  std::string text_utf8;  // a text; empty for a bar
  int percent = -1;       // a bar's share, 0 to 100; -1 for a text
};

struct TerminalLine {
  std::string text;      // the whole line, UTF-8, without a line end
  std::string captions;  // its texts alone: tells a new caption from a bar that moved
};

// The items in reading order (top to bottom, then left to right), separated by two blanks: a text as
// it stands, a bar as "[#####-----]  45%". A text that lies inside a bar is the bar's own percentage
// and is left out. The line fits in `columns` - 1 display columns: the bar narrows first, then the
// line is cut.
TerminalLine ComposeLine(std::vector<DrawnItem> items, int columns);

// The display columns of UTF-8 text: two for East Asian wide characters, one for the others.
int DisplayWidth(std::string_view text_utf8) noexcept;

}  // namespace win::detail

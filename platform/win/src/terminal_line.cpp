/*
 * Lays out drawn texts and progress bars as one status line for a terminal. ComposeLine drops the
 * texts that lie in a bar, sorts the rest into reading order and renders them, then narrows the
 * bars cell by cell and at last cuts the text until it fits. Measuring and cutting share one
 * decoder and one width test, so both agree on where a character ends and how many columns it
 * takes. No state is kept between calls.
 */
#include "terminal_line.h"

#include <algorithm>
#include <cstdio>

namespace win::detail {
namespace {

constexpr int kWidestBar = 20;  // cells between the brackets
constexpr int kNarrowestBar = 5;
constexpr const char* kSeparator = "  ";

// The code point that starts at `text[i]` and its length in bytes; a byte that starts no valid
// sequence counts as one character of its own.
char32_t NextCodePoint(std::string_view text, size_t i, size_t& length) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The top bits of the lead byte give the length: 0xE9 >> 4 is 0xE, so three bytes. A stray
  // continuation byte such as 0x80 matches no pattern and gets 1.
  length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text is taken as a single byte, which keeps the loop
  // below from reading past the end.
  if (i + length > text.size()) length = 1;
  if (length == 1) return lead;
  // Only the payload bits of the lead byte are kept, then six bits per further byte: 0xE9 0xA1
  // 0xB9 gives 0x9, 0x261 and finally 0x9879.
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

bool IsWide(char32_t c) noexcept {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The longest prefix of `text` that takes at most `columns` display columns.
std::string FitWidth(std::string_view text, int columns) {
  int used = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 1;
    const int width = IsWide(NextCodePoint(text, i, length)) ? 2 : 1;
    // A wide character that would straddle the limit is left out whole, so the result can be one
    // column short of `columns`.
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return std::string(text.substr(0, i));
}

std::string Bar(int percent, int cells) {
  // The division rounds down: 45 % of 20 cells fills 9 and 99 % fills 19, so a bar looks full only
  // at 100 %.
  const int filled = cells * std::clamp(percent, 0, 100) / 100;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", std::clamp(percent, 0, 100));
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(cells - filled), '-') + "] " + figure;
}

// The centre of the text decides, so a text that juts out of the bar still counts as inside. The
// right and bottom edges are exclusive.
bool Inside(const Rect& item, const Rect& bar) noexcept {
  const int x = item.left + item.Width() / 2, y = item.top + item.Height() / 2;
  return x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
}

std::string Render(const std::vector<DrawnItem>& items, int bar_cells) {
  std::string line;
  for (const DrawnItem& item : items) {
    if (!line.empty()) line += kSeparator;
    line += item.percent >= 0 ? Bar(item.percent, bar_cells) : item.text_utf8;
  }
  return line;
}

}  // namespace

int DisplayWidth(std::string_view text_utf8) noexcept {
  int width = 0;
  for (size_t i = 0; i < text_utf8.size();) {
    size_t length = 1;
    width += IsWide(NextCodePoint(text_utf8, i, length)) ? 2 : 1;
    i += length;
  }
  return width;
}

TerminalLine ComposeLine(std::vector<DrawnItem> items, int columns) {
  // The bars' rectangles are copied first because erase_if moves items about while its predicate
  // is still being asked.
  std::vector<Rect> bars;
  for (const DrawnItem& item : items)
    if (item.percent >= 0) bars.push_back(item.rect);
  std::erase_if(items, [&bars](const DrawnItem& item) {
    return item.percent < 0 &&
           std::any_of(bars.begin(), bars.end(), [&item](const Rect& bar) { return Inside(item.rect, bar); });
  });
  std::stable_sort(items.begin(), items.end(), [](const DrawnItem& a, const DrawnItem& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });

  TerminalLine line;
  for (const DrawnItem& item : items) {
    if (item.percent >= 0) continue;
    if (!line.captions.empty()) line.captions += kSeparator;
    line.captions += item.text_utf8;
  }
  // One column stays free, but at least one is used even when `columns` is 0 or 1.
  const int room = std::max(1, columns - 1);
  int cells = kWidestBar;
  line.text = Render(items, cells);
  // Each round takes one cell from every bar, down to 5. Without a bar another rendering would
  // change nothing, so the loop is skipped.
  while (DisplayWidth(line.text) > room && cells > kNarrowestBar && !bars.empty())
    line.text = Render(items, --cells);
  if (DisplayWidth(line.text) > room) line.text = FitWidth(line.text, room);
  return line;
}

}  // namespace win::detail

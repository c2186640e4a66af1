// How an entry of the host's log is written as lines, in the log file and in what the host program
// prints: its first line as it stands, and every line break inside its text followed by an indent,
// so that what follows a break in a logged text (a table name, a provider's message) never starts
// a line of its own that could be read as another entry. The entry kept in memory keeps its text
// as it came.
#pragma once

#include <string>
#include <string_view>

namespace morlint {

// The start of every line of an entry after its first.
inline constexpr std::string_view kContinuationIndent = "    ";

// `utf8` with each line break in it (CR LF, CR, LF, vertical tab, form feed, and U+0085, U+2028,
// U+2029) written as one LF followed by kContinuationIndent.
inline std::string ContinuedLines(std::string_view utf8) {
  std::string lines;
  lines.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 0;  // of the line break at i, 0 for none
    const char c = utf8[i];
    if (c == '\r') {
      length = i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
    } else if (c == '\n' || c == '\v' || c == '\f') {
      length = 1;
    } else if (utf8.substr(i, 2) == "\xC2\x85") {
      length = 2;
    } else if (utf8.substr(i, 3) == "\xE2\x80\xA8" || utf8.substr(i, 3) == "\xE2\x80\xA9") {
      length = 3;
    }
    if (length == 0) {
      lines += c;
      ++i;
    } else {
      lines += '\n';
      lines += kContinuationIndent;
      i += length;
    }
  }
  return lines;
}

}  // namespace morlint

/*
 * Folds ASCII case byte by byte, for comparing names and making lookup keys.
 */
#include "text_util.h"

#include <algorithm>

namespace vcl::detail {

// Independent of the locale; bytes above 0x7F pass unchanged.
static char LowerChar(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) noexcept {
  // Sizes first: std::equal reads a.size() bytes from b, overrunning a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerChar(x) == LowerChar(y); });
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

}  // namespace vcl::detail

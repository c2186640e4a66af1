// UTF-16 and UTF-8 for the texts the components hand to their provider.
#pragma once

#include <string>
#include <string_view>

namespace ado::detail {

// A lone surrogate becomes U+FFFD; nothing is dropped.
std::string Utf16ToUtf8(std::u16string_view text);
// A byte sequence that is not UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace ado::detail

// The ANSI code page: the codeset of the calling thread's locale (plain ASCII locales count as
// UTF-8). Every 8-bit text of the system is in it; fixed texts are written in UTF-8 in the code and
// enter 8-bit text through Ansi().
#pragma once

#include <string>
#include <string_view>

#include "rtl/ansi_string.h"

namespace rtl {

// The iconv name of the calling thread's ANSI code page, such as "UTF-8" or "GBK".
std::string AnsiCodeSet();
// Whether the calling thread's locale names plain ASCII (the C and POSIX locales).
bool ThreadLocaleIsPlainAscii();

// Conversions by the calling thread's ANSI code page. A byte sequence that is not valid in it
// becomes U+FFFD (to UTF-16) or '?' (to ANSI); nothing is dropped silently.
std::u16string AnsiToUtf16(std::string_view ansi);
AnsiString Utf16ToAnsi(std::u16string_view text);
// A fixed UTF-8 text of the code, in the ANSI code page.
AnsiString Ansi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
// UTF-16 to UTF-8, whatever the locale; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16, whatever the locale; a byte sequence that is not UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The byte length of the character that starts at `text[0]` in the calling thread's ANSI code
// page: 1 for a single-byte character, 2 for a GBK lead byte with its trail byte, up to 4 in UTF-8. A
// character cut off at the end of the text counts with the bytes that are there; 0 for empty text.
size_t AnsiCharLength(std::string_view text);

// Upper-casing by the locale's rules: multi-byte characters stay as they are, single-byte letters
// are upper-cased.
AnsiString AnsiUpperCase(std::string_view ansi);

// The byte offset of the first match of `needle` in `text` without regard to letter case, only
// where the match begins on a character boundary of the ANSI code page; npos when there is none.
size_t AnsiPosIgnoreCase(std::string_view text, std::string_view needle);
// `text` with its first case-blind match of `from` replaced by `to`; unchanged without a match.
AnsiString ReplaceFirstIgnoreCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace rtl

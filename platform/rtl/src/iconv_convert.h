// Conversion between two iconv code sets, with a replacement for what cannot be converted.
#pragma once

#include <string>
#include <string_view>

namespace rtl::detail {

// The iconv name of UTF-16 in the byte order of char16_t on this machine.
const char* NativeUtf16();

// Converts `input` from `from` to `to`. A sequence that is invalid in `from`, cut off at the end or
// not representable in `to` is replaced by `replacement` (bytes of `to`) and skipped: one character
// unit of the input (`from_utf16`: one UTF-16 unit, or a surrogate pair; else one byte). Raises
// EConvertError when iconv knows neither code set.
std::string IconvConvert(const char* to, const char* from, std::string_view input, bool from_utf16,
                         std::string_view replacement);

}  // namespace rtl::detail

// Character-aware text routines of the ANSI code page: character length, upper-casing and the
// case-blind search and replace. A match counts only where it begins on a character boundary, so
// the trail byte of a double-byte character (GBK: 0x40..0xFE) is never taken for an ASCII letter.
#include <ctype.h>
#include <locale.h>

#include <string>

#include "rtl/codepage.h"

namespace rtl {
namespace {

// The multi-byte code pages of the Chinese, Korean and Taiwanese locales share one rule: a lead
// byte 0x81..0xFE takes the next byte as its trail. GB18030's four-byte characters are two such
// pairs, so their boundaries come out right too. Every other code set counts as single-byte.
enum class CodeSetKind { kSingleByte, kUtf8, kDoubleByte };

CodeSetKind KindOf(const std::string& codeset) {
  std::string key;
  for (char c : codeset) {
    if (c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (key == "UTF8") return CodeSetKind::kUtf8;
  static constexpr const char* kDoubleByte[] = {"GBK",       "GB2312", "GB18030", "EUCCN", "CP936", "BIG5",
                                                "BIG5HKSCS", "CP950",  "EUCKR",   "CP949", "UHC"};
  for (const char* name : kDoubleByte) {
    if (key == name) return CodeSetKind::kDoubleByte;
  }
  return CodeSetKind::kSingleByte;
}

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

size_t Utf8Length(std::string_view text) {
  const unsigned char lead = Byte(text, 0);
  size_t want = lead >= 0xF0 && lead <= 0xF4   ? 4
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xC2 && lead <= 0xDF ? 2
                                               : 1;
  // Only continuation bytes (0x80..0xBF) belong to the character; an invalid sequence ends early.
  size_t length = 1;
  while (length < want && length < text.size() && (Byte(text, length) & 0xC0) == 0x80) ++length;
  return length;
}

size_t CharLength(std::string_view text, CodeSetKind kind) {
  if (text.empty()) return 0;
  switch (kind) {
    case CodeSetKind::kUtf8:
      return Utf8Length(text);
    case CodeSetKind::kDoubleByte:
      return Byte(text, 0) >= 0x81 && Byte(text, 0) <= 0xFE && text.size() > 1 ? 2 : 1;
    case CodeSetKind::kSingleByte:
      break;
  }
  return 1;
}

char UpperSingleByte(unsigned char c, bool single_byte_set) {
  if (c < 0x80) return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (!single_byte_set) return static_cast<char>(c);
  locale_t current = uselocale(static_cast<locale_t>(0));
  return static_cast<char>(current == LC_GLOBAL_LOCALE ? toupper(c) : toupper_l(c, current));
}

std::string UpperCase(std::string_view text, CodeSetKind kind) {
  std::string upper(text);
  for (size_t i = 0; i < upper.size();) {
    const size_t length = CharLength(std::string_view(upper).substr(i), kind);
    if (length == 1) upper[i] = UpperSingleByte(Byte(upper, i), kind == CodeSetKind::kSingleByte);
    i += length;
  }
  return upper;
}

}  // namespace

size_t AnsiCharLength(std::string_view text) { return CharLength(text, KindOf(AnsiCodeSet())); }

AnsiString AnsiUpperCase(std::string_view ansi) { return AnsiString(UpperCase(ansi, KindOf(AnsiCodeSet()))); }

size_t AnsiPosIgnoreCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  const CodeSetKind kind = KindOf(AnsiCodeSet());
  // Upper-casing keeps every character's byte length, so offsets in `upper` are offsets in `text`.
  const std::string upper = UpperCase(text, kind);
  const std::string upper_needle = UpperCase(needle, kind);
  const std::string_view view(upper);
  for (size_t i = 0; i + upper_needle.size() <= view.size(); i += CharLength(view.substr(i), kind)) {
    if (view.compare(i, upper_needle.size(), upper_needle) == 0) return i;
  }
  return std::string_view::npos;
}

AnsiString ReplaceFirstIgnoreCase(std::string_view text, std::string_view from, std::string_view to) {
  const size_t at = AnsiPosIgnoreCase(text, from);
  if (at == std::string_view::npos) return AnsiString(text);
  std::string replaced;
  replaced.reserve(text.size() - from.size() + to.size());
  replaced.append(text.substr(0, at)).append(to).append(text.substr(at + from.size()));
  return AnsiString(replaced);
}

}  // namespace rtl

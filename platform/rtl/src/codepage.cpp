// The ANSI code page of the calling thread and the conversions through it.
#include "rtl/codepage.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "iconv_convert.h"

namespace rtl {
namespace {

// The replacement character U+FFFD in the two targets that use it.
constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";
std::string Utf16Replacement() {
  const char16_t unit = 0xFFFD;
  return std::string(reinterpret_cast<const char*>(&unit), sizeof unit);
}

std::u16string BytesToUtf16(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

std::string_view Utf16Bytes(std::u16string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

}  // namespace

namespace {

std::string ThreadCodeSet() {
  locale_t current = uselocale(static_cast<locale_t>(0));
  // nl_langinfo_l must not be given the global locale object; nl_langinfo reads that one.
  const char* codeset = current == LC_GLOBAL_LOCALE ? nl_langinfo(CODESET) : nl_langinfo_l(CODESET, current);
  return codeset != nullptr ? codeset : "";
}

bool IsPlainAscii(const std::string& codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

}  // namespace

bool ThreadLocaleIsPlainAscii() { return IsPlainAscii(ThreadCodeSet()); }

std::string AnsiCodeSet() {
  std::string name = ThreadCodeSet();
  // The C and POSIX locales name plain ASCII; their text is taken as UTF-8.
  return IsPlainAscii(name) ? "UTF-8" : name;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  if (ansi.empty()) return {};
  const std::string codeset = AnsiCodeSet();
  return BytesToUtf16(
      detail::IconvConvert(detail::NativeUtf16(), codeset.c_str(), ansi, false, Utf16Replacement()));
}

AnsiString Utf16ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const std::string codeset = AnsiCodeSet();
  return AnsiString(
      detail::IconvConvert(codeset.c_str(), detail::NativeUtf16(), Utf16Bytes(text), true, "?"));
}

AnsiString Ansi(std::string_view utf8) {
  const std::string codeset = AnsiCodeSet();
  if (codeset == "UTF-8") return AnsiString(utf8);
  return AnsiString(detail::IconvConvert(codeset.c_str(), "UTF-8", utf8, false, "?"));
}

std::string AnsiToUtf8(std::string_view ansi) {
  const std::string codeset = AnsiCodeSet();
  return detail::IconvConvert("UTF-8", codeset.c_str(), ansi, false, kUtf8Replacement);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  return BytesToUtf16(detail::IconvConvert(detail::NativeUtf16(), "UTF-8", utf8, false, Utf16Replacement()));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return detail::IconvConvert("UTF-8", detail::NativeUtf16(), Utf16Bytes(text), true, kUtf8Replacement);
}

}  // namespace rtl

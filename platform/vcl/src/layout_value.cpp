// Typed reading of layout values, and the colour and character-set names the layouts use.
#include "vcl/layout_value.h"

#include <array>
#include <limits>
#include <utility>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "text_util.h"
#include "vcl/graphics.h"

namespace vcl {
namespace {

// Carries no position; LayoutReader adds object, property and line when it catches the error.
// Being noreturn, it can also stand at the end of a function that must return a value.
[[noreturn]] void Invalid() { throw rtl::EReadError("Invalid property value"); }

// The numeric entries hold blue in the high byte and red in the low one: clAqua, 0xFFFF00, is blue
// plus green, and ColorToRGB turns it into 0x00FFFF.
constexpr std::array<std::pair<std::string_view, TColor>, 25> kColors{{
    {"clBtnFace", clBtnFace},
    {"clWindowText", clWindowText},
    {"clWindow", clWindow},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", 0x008080},
    {"clNavy", clNavy},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", clBlue},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", clWhite},
    {"clNone", 0x1FFFFFFF},
}};

constexpr std::array<std::pair<std::string_view, int>, 6> kCharsets{{
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", 2},
    {"GB2312_CHARSET", GB2312_CHARSET},
    {"CHINESEBIG5_CHARSET", 136},
    {"OEM_CHARSET", 255},
}};

}  // namespace

// Leaves color unchanged when the name is unknown.
bool ColorFromIdent(std::string_view name, TColor& color) {
  for (const auto& [ident, value] : kColors) {
    if (detail::SameText(ident, name)) {
      color = value;
      return true;
    }
  }
  return false;
}

bool CharsetFromIdent(std::string_view name, int& charset) {
  for (const auto& [ident, value] : kCharsets) {
    if (detail::SameText(ident, name)) {
      charset = value;
      return true;
    }
  }
  return false;
}

bool SameName(std::string_view a, std::string_view b) noexcept { return detail::SameText(a, b); }

// The parser delivers 64-bit integers. Values that do not fit 32 bits are refused instead of being
// cut off: 3000000000 throws.
int32_t LayoutInteger(const TLayoutValue& value) {
  if (value.kind != TLayoutValue::Kind::Integer || value.integer < std::numeric_limits<int32_t>::min() ||
      value.integer > std::numeric_limits<int32_t>::max())
    Invalid();
  return static_cast<int32_t>(value.integer);
}

bool LayoutBoolean(const TLayoutValue& value) {
  if (value.kind != TLayoutValue::Kind::Boolean) Invalid();
  return value.boolean;
}

// Returns a reference into value, valid only as long as value lives. The empty collection passes
// as "<>".
const std::string& LayoutIdent(const TLayoutValue& value) {
  if (value.kind != TLayoutValue::Kind::Identifier) Invalid();
  return value.text;
}

// Turns the parser's UTF-8 text into the library's AnsiString; identifiers and numbers are not
// accepted as strings.
AnsiString LayoutAnsiString(const TLayoutValue& value) {
  if (value.kind != TLayoutValue::Kind::String) Invalid();
  return rtl::Ansi(value.text);
}

// Takes a number or a name from kColors. Numbers pass through as they are, so -16777201
// (0xFF00000F) reaches ColorToRGB as palette index 15, the button face.
int32_t LayoutColor(const TLayoutValue& value) {
  if (value.kind == TLayoutValue::Kind::Integer) return LayoutInteger(value);
  TColor color = 0;
  if (value.kind != TLayoutValue::Kind::Identifier || !ColorFromIdent(value.text, color)) Invalid();
  return color;
}

// A number need not be in kCharsets: 128 has no name there, yet CharsetLanguage maps it to
// Japanese.
int LayoutCharset(const TLayoutValue& value) {
  if (value.kind == TLayoutValue::Kind::Integer) return LayoutInteger(value);
  int charset = 0;
  if (value.kind != TLayoutValue::Kind::Identifier || !CharsetFromIdent(value.text, charset)) Invalid();
  return charset;
}

// Returns the position of the name in the list, counted from 0. Callers cast it to an enum or use
// it as a bit number, so the order of names is part of the contract. An unknown name throws, so
// there is no "not found" result to handle.
int LayoutEnum(const TLayoutValue& value, const std::vector<std::string_view>& names) {
  const std::string& ident = LayoutIdent(value);
  for (size_t i = 0; i < names.size(); ++i) {
    if (detail::SameText(names[i], ident)) return static_cast<int>(i);
  }
  Invalid();
}

}  // namespace vcl

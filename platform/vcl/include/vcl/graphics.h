// Colours and character sets as the class library names them. A colour is a 32-bit value: an RGB
// value (red in the low byte), or a system colour (high byte 0xFF, low byte the system's index).
#pragma once

#include <cstdint>
#include <string_view>

namespace vcl {

using TColor = int32_t;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index));
}
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;

// The colour of that name (clBtnFace, clGray, ...); false when the name is not a colour.
bool ColorFromIdent(std::string_view name, TColor& color);

// Character sets of fonts.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int GB2312_CHARSET = 134;
bool CharsetFromIdent(std::string_view name, int& charset);

}  // namespace vcl

// Colours, character sets and the canvas as the class library names them. A colour is a 32-bit
// value: an RGB value (red in the low byte), or a system colour (high byte 0xFF, low byte the
// system's index), which ColorToRGB maps through a fixed classic palette (button face 212/208/200,
// highlight 10/36/106, shadows 128 and 64 grey, ...), the same on every machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "win/canvas.h"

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
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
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

// The colour as 0xRRGGBB; system colours from the classic palette (an unknown index gives black).
win::Rgb ColorToRGB(TColor color) noexcept;
// The language whose glyphs a font of that character set covers ("zh-cn" for GB2312), or "".
std::string CharsetLanguage(int charset);

struct TFont;
using HWND = uint64_t;

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const noexcept { return Right - Left; }
  int Height() const noexcept { return Bottom - Top; }
};

// Draws one control for the time of its Paint: in the control's own coordinates ((0, 0) is its
// top-left pixel) and only inside it. A canvas on a window that the back-end cannot draw into (the
// headless one) takes every call and draws nothing. Texts are 8-bit in the ANSI code page.
class TCanvas {
 public:
  // A canvas on `window`'s client area whose (0, 0) lies at `left`, `top` of it and which draws
  // inside width x height from there; window 0 gives one that draws nothing.
  TCanvas(HWND window, int left, int top, int width, int height);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  bool Drawing() const noexcept { return target_ != nullptr; }
  void FillRect(const TRect& rect, TColor color);
  // Draws the edge inside `rect` in the classic palette's 3-D colours (`flat` for the flat lines)
  // and shrinks `rect` by its width.
  void DrawEdge(TRect& rect, win::Edge edge, TColor flat = clBtnShadow);
  // Draws `text` with the top of its characters at `y`, in `font`'s face, height and colour.
  void TextOut(int x, int y, std::string_view text, const TFont& font);
  int TextWidth(std::string_view text, const TFont& font);
  // Limits the drawing to `rect` (and the control); ClearClip: the whole control again.
  void SetClip(const TRect& rect);
  void ClearClip();
  // Tells the window system that `rect` holds a bar showing `percent` of a whole (win/canvas.h).
  void MarkProgress(const TRect& rect, int percent);

 private:
  win::Rect Place(const TRect& rect) const noexcept;
  std::unique_ptr<win::Canvas> target_;
  int left_, top_, width_, height_;
};

// The character height in pixels of a font height as the class library stores it (negative: the
// character height; positive: the cell height, leading included; 0: the default of 11 pixels).
int FontPixelHeight(int height) noexcept;

}  // namespace vcl

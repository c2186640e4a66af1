// The classic palette, and the canvas over the window system's drawing seam.
#include "vcl/graphics.h"

#include <array>
#include <cstdlib>

#include "rtl/codepage.h"
#include "vcl/controls.h"
#include "win/backend.h"

namespace vcl {
namespace {

// The system colours of the classic scheme, by index.
constexpr std::array<win::Rgb, 31> kClassicPalette = {
    0xD4D0C8,  // scroll bar
    0x3A6EA5,  // desktop
    0x0A246A,  // active caption
    0x808080,  // inactive caption
    0xD4D0C8,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xD4D0C8,  // active border
    0xD4D0C8,  // inactive border
    0x808080,  // application workspace
    0x0A246A,  // highlight
    0xFFFFFF,  // highlight text
    0xD4D0C8,  // button face
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xD4D0C8,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x404040,  // 3-D dark shadow
    0xD4D0C8,  // 3-D light
    0x000000,  // info text
    0xFFFFE1,  // info background
    0xB5B5B5,  // (unused)
    0x000080,  // hot light
    0xA6CAF0,  // gradient of the active caption
    0xC0C0C0,  // gradient of the inactive caption
    0x0A246A,  // menu highlight
    0xD4D0C8,  // menu bar
};

win::Font ToWinFont(const TFont& font) {
  win::Font result;
  result.family_utf8 = rtl::AnsiToUtf8(font.name.view());
  result.pixel_height = FontPixelHeight(font.height);
  result.color = ColorToRGB(font.color);
  result.language = CharsetLanguage(font.charset);
  return result;
}

}  // namespace

win::Rgb ColorToRGB(TColor color) noexcept {
  const auto value = static_cast<uint32_t>(color);
  if ((value & 0xFF000000u) == 0xFF000000u) {
    const uint32_t index = value & 0xFFu;
    return index < kClassicPalette.size() ? kClassicPalette[index] : 0x000000;
  }
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

std::string CharsetLanguage(int charset) {
  switch (charset) {
    case 128:
      return "ja";
    case 129:
      return "ko";
    case GB2312_CHARSET:
      return "zh-cn";
    case 136:
      return "zh-tw";
    default:
      return std::string();
  }
}

int FontPixelHeight(int height) noexcept {
  if (height < 0) return -height;
  if (height > 0) return (height * 7 + 4) / 8;  // the cell less the usual leading of an eighth
  return 11;
}

TCanvas::TCanvas(HWND window, int left, int top, int width, int height)
    : left_(left), top_(top), width_(width), height_(height) {
  if (window != 0) target_ = win::Backend().OpenCanvas(window);
  ClearClip();
}

TCanvas::~TCanvas() = default;

win::Rect TCanvas::Place(const TRect& rect) const noexcept {
  return win::Rect{rect.Left + left_, rect.Top + top_, rect.Right + left_, rect.Bottom + top_};
}

void TCanvas::FillRect(const TRect& rect, TColor color) {
  if (target_ != nullptr) target_->FillRect(Place(rect), ColorToRGB(color));
}

void TCanvas::DrawEdge(TRect& rect, win::Edge edge, TColor flat) {
  win::Rect placed = Place(rect);
  if (target_ != nullptr) {
    win::EdgeColors colors{ColorToRGB(flat), ColorToRGB(clBtnHighlight), ColorToRGB(cl3DLight),
                           ColorToRGB(clBtnShadow), ColorToRGB(cl3DDkShadow)};
    win::DrawEdge(*target_, placed, edge, colors);
  } else {
    const int width = win::EdgeWidth(edge);
    placed = win::Rect{placed.left + width, placed.top + width, placed.right - width, placed.bottom - width};
  }
  rect = TRect{placed.left - left_, placed.top - top_, placed.right - left_, placed.bottom - top_};
}

void TCanvas::TextOut(int x, int y, std::string_view text, const TFont& font) {
  if (target_ != nullptr) target_->DrawText(x + left_, y + top_, rtl::AnsiToUtf8(text), ToWinFont(font));
}

int TCanvas::TextWidth(std::string_view text, const TFont& font) {
  return target_ != nullptr ? target_->MeasureText(rtl::AnsiToUtf8(text), ToWinFont(font)).width : 0;
}

void TCanvas::SetClip(const TRect& rect) {
  if (target_ != nullptr)
    target_->SetClip(win::Intersect(Place(rect), win::Rect{left_, top_, left_ + width_, top_ + height_}));
}

void TCanvas::ClearClip() {
  if (target_ != nullptr) target_->SetClip(win::Rect{left_, top_, left_ + width_, top_ + height_});
}

void TCanvas::MarkProgress(const TRect& rect, int percent) {
  if (target_ != nullptr) target_->MarkProgress(Place(rect), percent);
}

}  // namespace vcl

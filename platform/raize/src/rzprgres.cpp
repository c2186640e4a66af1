/*
 * Turns progress, given as parts done of a total or directly as a percentage, into a two-coloured
 * bar with an optional text on it. The part counts lead to a rounded percentage, and painting
 * works from that percentage alone, never from the counts. A setter that changes the percentage
 * repaints at once, while layout values for colours, borders and orientation are only stored for
 * the next paint.
 */
#include "raize/rzprgres.h"

#include <algorithm>

#include "rtl/exceptions.h"
#include "vcl/layout_value.h"

namespace raize {

// Rounds to the nearest whole percent, and an exact half goes to the even neighbour: 1 of 8 is
// 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. The total must not be zero, since it is the
// divisor.
int RoundedPercent(uint64_t part, uint64_t total) noexcept {
  // part <= total < 2^32, so part * 100 fits in 64 bits and no floating point is needed.
  uint64_t scaled = part * 100;
  uint64_t quotient = scaled / total;
  uint64_t twice_remainder = 2 * (scaled % total);
  if (twice_remainder > total || (twice_remainder == total && quotient % 2 == 1)) ++quotient;
  return static_cast<int>(quotient);
}

TRzProgressBar::TRzProgressBar(vcl::TComponent* owner) : vcl::TGraphicControl(owner) {
  SetBounds(0, 0, 200, 24);
}

// A different total restarts the progress at zero. The percentage is reset directly rather than
// through SetPercent, so the repaint is requested here.
void TRzProgressBar::SetTotalParts(TUnsignedLongint value) {
  if (value == total_parts_) return;
  total_parts_ = value;
  parts_complete_ = 0;
  percent_ = 0;
  Repaint();
}

void TRzProgressBar::SetPartsComplete(TUnsignedLongint value) {
  // Capping at the total keeps RoundedPercent within 0..100.
  value = std::min(value, total_parts_);
  if (value == parts_complete_) return;
  parts_complete_ = value;
  if (total_parts_ != 0) SetPercent(RoundedPercent(parts_complete_, total_parts_));
}

// Stores the value as given and leaves the part counts alone; Paint limits the filled share to
// 0..100.
void TRzProgressBar::SetPercent(int value) {
  if (value == percent_) return;
  percent_ = value;
  // Drawn straight into the parent, not queued: the change shows while no messages are handled.
  Repaint();
}

void TRzProgressBar::Paint() {
  vcl::TCanvas& canvas = Canvas();
  vcl::TRect rect{0, 0, Width(), Height()};
  DrawFrameStyle(canvas, rect, border_outer_);
  // The border width and the interior offset show the bar's own colour and its back colour.
  const vcl::TRect inside_border{rect.Left + border_width_, rect.Top + border_width_,
                                 rect.Right - border_width_, rect.Bottom - border_width_};
  if (border_width_ > 0) canvas.FillRect(rect, Color());
  rect = inside_border;
  if (interior_offset_ > 0) canvas.FillRect(rect, back_color_);
  rect = vcl::TRect{rect.Left + interior_offset_, rect.Top + interior_offset_, rect.Right - interior_offset_,
                    rect.Bottom - interior_offset_};
  if (rect.Width() <= 0 || rect.Height() <= 0) return;

  const int share = std::clamp(percent_, 0, 100);
  vcl::TRect bar = rect, back = rect;
  if (orientation_ == TOrientation::orHorizontal) {
    // Both rectangles take the same edge, so they meet without gap or overlap: a width of 194 at
    // 33 percent gives 6402 / 100, a bar of 64 pixels.
    bar.Right = back.Left = rect.Left + static_cast<int>(static_cast<int64_t>(rect.Width()) * share / 100);
  } else {
    // A vertical bar grows upwards from the bottom edge.
    bar.Top = back.Bottom = rect.Bottom - static_cast<int>(static_cast<int64_t>(rect.Height()) * share / 100);
  }
  canvas.FillRect(bar, bar_color_);
  canvas.FillRect(back, back_color_);
  canvas.MarkProgress(rect, share);
  if (!show_percent_) return;

  const std::string text = Text();
  vcl::TFont font = DrawingFont();
  const int x = rect.Left + (rect.Width() - canvas.TextWidth(text, font)) / 2;
  const int y = rect.Top + (rect.Height() - vcl::FontPixelHeight(font.height)) / 2;
  // The text is drawn twice at one position, clipped to each part in turn, so a character crossing
  // the bar's edge changes colour exactly there.
  canvas.SetClip(back);
  canvas.TextOut(x, y, text, font);
  font.color = vcl::clHighlightText;
  canvas.SetClip(bar);
  canvas.TextOut(x, y, text, font);
  canvas.ClearClip();
}

std::string TRzProgressBar::Text() const {
  return show_percent_ ? std::to_string(percent_) + "%" : std::string();
}

bool TRzProgressBar::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                       vcl::TLayoutContext& context) {
  auto count = [&value] {
    int32_t n = vcl::LayoutInteger(value);
    // Checked before the cast, which would turn a negative number into a huge count.
    if (n < 0) throw rtl::EReadError("Invalid property value");
    return static_cast<TUnsignedLongint>(n);
  };
  if (vcl::SameName(name, "TotalParts")) {
    SetTotalParts(count());
  } else if (vcl::SameName(name, "PartsComplete")) {
    // Capped by the total in force at this moment, so TotalParts has to be applied first; applying
    // it later would also reset the count.
    SetPartsComplete(count());
  } else if (vcl::SameName(name, "Percent")) {
    SetPercent(vcl::LayoutInteger(value));
  } else if (vcl::SameName(name, "BorderOuter")) {
    border_outer_ = FrameStyleFromLayout(value);
  } else if (vcl::SameName(name, "BorderWidth")) {
    border_width_ = vcl::LayoutInteger(value);
  } else if (vcl::SameName(name, "InteriorOffset")) {
    interior_offset_ = vcl::LayoutInteger(value);
  } else if (vcl::SameName(name, "Orientation")) {
    orientation_ = static_cast<TOrientation>(vcl::LayoutEnum(value, {"orHorizontal", "orVertical"}));
  } else if (vcl::SameName(name, "BarColor")) {
    bar_color_ = vcl::LayoutColor(value);
  } else if (vcl::SameName(name, "BackColor")) {
    back_color_ = vcl::LayoutColor(value);
  } else if (vcl::SameName(name, "ShowPercent")) {
    show_percent_ = vcl::LayoutBoolean(value);
  } else {
    return vcl::TGraphicControl::SetLayoutProperty(name, value, context);
  }
  return true;
}

}  // namespace raize

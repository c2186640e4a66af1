// The component pack's progress bar.
//   TotalParts: a new value also sets PartsComplete and Percent to 0 and redraws.
//   PartsComplete: limited to TotalParts; when TotalParts is not 0, Percent becomes the nearest
//     whole number to PartsComplete / TotalParts * 100 (an exact half to the even neighbour),
//     computed in whole numbers, exact over the whole range of the counts.
//   Percent: stored and drawn at once, straight into the parent panel.
// Setting a property to the value it holds does nothing. Drawing: the outer border, the border
// width and the interior offset, then the bar's share in BarColor on BackColor (from the left, or
// from the bottom when vertical) and, with ShowPercent, Text() centred in the font's colour, in the
// highlight-text colour where it lies on the bar.
#pragma once

#include <cstdint>

#include "raize/rzpanel.h"
#include "vcl/controls.h"

namespace raize {

using TUnsignedLongint = uint32_t;  // 0 .. 2,147,483,647 in the pack's use

enum class TOrientation { orHorizontal, orVertical };

class TRzProgressBar : public vcl::TGraphicControl {
 public:
  explicit TRzProgressBar(vcl::TComponent* owner);

  TUnsignedLongint TotalParts() const noexcept { return total_parts_; }
  void SetTotalParts(TUnsignedLongint value);
  TUnsignedLongint PartsComplete() const noexcept { return parts_complete_; }
  void SetPartsComplete(TUnsignedLongint value);
  int Percent() const noexcept { return percent_; }
  void SetPercent(int value);

  TFrameStyle BorderOuter() const noexcept { return border_outer_; }
  int BorderWidth() const noexcept { return border_width_; }
  int InteriorOffset() const noexcept { return interior_offset_; }
  TOrientation Orientation() const noexcept { return orientation_; }
  int32_t BarColor() const noexcept { return bar_color_; }
  int32_t BackColor() const noexcept { return back_color_; }
  bool ShowPercent() const noexcept { return show_percent_; }
  // The text the bar shows in its middle: the percent in figures and a percent sign, or nothing.
  std::string Text() const;

  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 protected:
  void Paint() override;

 private:
  TUnsignedLongint total_parts_ = 0;
  TUnsignedLongint parts_complete_ = 0;
  int percent_ = 0;
  TFrameStyle border_outer_ = TFrameStyle::fsLowered;
  int border_width_ = 0;
  int interior_offset_ = 0;
  TOrientation orientation_ = TOrientation::orHorizontal;
  int32_t bar_color_ = vcl::clHighlight;
  int32_t back_color_ = vcl::clWhite;
  bool show_percent_ = true;
};

// The nearest whole number to part / total * 100, an exact half to the even neighbour; total > 0.
int RoundedPercent(uint64_t part, uint64_t total) noexcept;

}  // namespace raize

// The component pack's progress bar.
//   TotalParts: a new value also sets PartsComplete and Percent to 0 and redraws.
//   PartsComplete: limited to TotalParts; when TotalParts is not 0, Percent becomes the nearest
//     whole number to PartsComplete / TotalParts * 100 (an exact half to the even neighbour).
//   Percent: stored and drawn at once, straight into the parent panel.
// Setting a property to the value it holds does nothing.
#pragma once

#include <cstdint>

#include "vcl/controls.h"

namespace raize {

using TUnsignedLongint = uint32_t;  // 0 .. 2,147,483,647

class TRzProgressBar : public vcl::TGraphicControl {
 public:
  explicit TRzProgressBar(vcl::TComponent* owner);

  TUnsignedLongint TotalParts() const noexcept { return total_parts_; }
  void SetTotalParts(TUnsignedLongint value);
  TUnsignedLongint PartsComplete() const noexcept { return parts_complete_; }
  void SetPartsComplete(TUnsignedLongint value);
  int Percent() const noexcept { return percent_; }
  void SetPercent(int value);
  // How many times the bar has drawn itself (for tests of the immediate repaint).
  int PaintCount() const noexcept { return paint_count_; }

  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value, vcl::TLayoutContext& context) override;

 protected:
  void Paint() override;

 private:
  TUnsignedLongint total_parts_ = 0;
  TUnsignedLongint parts_complete_ = 0;
  int percent_ = 0;
  int paint_count_ = 0;
};

}  // namespace raize

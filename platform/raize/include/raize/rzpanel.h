// The component pack's panel: a windowed container with inner and outer borders. It paints its
// colour, its outer border, the border width in its colour, its inner border and its caption
// (centred, in its font); the headless window system counts the paints and draws nothing.
#pragma once

#include "vcl/controls.h"

namespace raize {

enum class TFrameStyle {
  fsNone,
  fsFlat,
  fsGroove,
  fsBump,
  fsLowered,
  fsButtonDown,
  fsRaised,
  fsButtonUp,
  fsStatus,
  fsPopup,
  fsFlatBold,
  fsFlatRounded
};

class TRzPanel : public vcl::TCustomControl {
 public:
  explicit TRzPanel(vcl::TComponent* owner);

  TFrameStyle BorderOuter() const noexcept { return border_outer_; }
  void SetBorderOuter(TFrameStyle style) noexcept { border_outer_ = style; }
  TFrameStyle BorderInner() const noexcept { return border_inner_; }
  void SetBorderInner(TFrameStyle style) noexcept { border_inner_ = style; }
  int BorderWidth() const noexcept { return border_width_; }
  void SetBorderWidth(int width) noexcept { border_width_ = width; }

  // The control's properties and BorderOuter, BorderInner, BorderWidth.
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 protected:
  const char* WindowClassName() const noexcept override { return "TRzPanel"; }
  void Paint() override;

 private:
  TFrameStyle border_outer_ = TFrameStyle::fsRaised;
  TFrameStyle border_inner_ = TFrameStyle::fsNone;
  int border_width_ = 0;
};

// The frame style of that name; raises EReadError "Invalid property value" otherwise.
TFrameStyle FrameStyleFromLayout(const vcl::TLayoutValue& value);
// Draws a border of that style inside `rect` and shrinks `rect` by its width (fsNone: nothing).
void DrawFrameStyle(vcl::TCanvas& canvas, vcl::TRect& rect, TFrameStyle style);

}  // namespace raize

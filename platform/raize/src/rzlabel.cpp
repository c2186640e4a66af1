/*
 * Draws a caption on an optional background and applies the layout settings that decide where the
 * background's colour comes from.
 */
#include "raize/rzlabel.h"

#include "vcl/layout_value.h"

namespace raize {

TRzLabel::TRzLabel(vcl::TComponent* owner) : vcl::TGraphicControl(owner) {}

void TRzLabel::SetCaption(const vcl::AnsiString& caption) {
  if (caption == Caption()) return;
  vcl::TGraphicControl::SetCaption(caption);
  // While a layout loads, the caption is only stored, as properties read later may still change
  // the drawing.
  if (!Loading()) Repaint();
}

void TRzLabel::Paint() {
  vcl::TCanvas& canvas = Canvas();
  if (!transparent_) {
    // Without a parent the label's own colour is used, even when parent_color_ is set.
    const int32_t back = parent_color_ && Parent() != nullptr ? Parent()->Color() : Color();
    canvas.FillRect(vcl::TRect{0, 0, Width(), Height()}, back);
  }
  canvas.TextOut(0, 0, Caption().view(), DrawingFont());
}

bool TRzLabel::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                 vcl::TLayoutContext& context) {
  if (vcl::SameName(name, "Color")) {
    // A colour of its own stops the label from following its parent; a ParentColor read later
    // decides anew.
    parent_color_ = false;
    return vcl::TGraphicControl::SetLayoutProperty(name, value, context);
  }
  if (vcl::SameName(name, "ParentColor")) {
    parent_color_ = vcl::LayoutBoolean(value);
  } else if (vcl::SameName(name, "AutoSize")) {
    auto_size_ = vcl::LayoutBoolean(value);
  } else if (vcl::SameName(name, "Transparent")) {
    transparent_ = vcl::LayoutBoolean(value);
  } else {
    return vcl::TGraphicControl::SetLayoutProperty(name, value, context);
  }
  return true;
}

}  // namespace raize

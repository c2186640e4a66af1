/*
 * Paints a panel from the outside in and reads its frame settings from a layout. Paint carries one
 * rectangle through its steps: the outer frame, the border width and the inner frame each shrink
 * it, and the caption is centred in what is left. The frame settings are only stored when they are
 * read, and the next Paint uses them.
 */
#include "raize/rzpanel.h"

#include "rtl/exceptions.h"
#include "vcl/layout_value.h"

namespace raize {

// The names must stand in the order of the enumerators, because the position is cast to the type:
// "fsGroove" is at 2, as in TFrameStyle.
TFrameStyle FrameStyleFromLayout(const vcl::TLayoutValue& value) {
  return static_cast<TFrameStyle>(vcl::LayoutEnum(
      value, {"fsNone", "fsFlat", "fsGroove", "fsBump", "fsLowered", "fsButtonDown", "fsRaised", "fsButtonUp",
              "fsStatus", "fsPopup", "fsFlatBold", "fsFlatRounded"}));
}

void DrawFrameStyle(vcl::TCanvas& canvas, vcl::TRect& rect, TFrameStyle style) {
  switch (style) {
    case TFrameStyle::fsNone:
      return;
    case TFrameStyle::fsFlat:
    // Styles without an edge kind of their own share a neighbour's, as the rounded one does here.
    case TFrameStyle::fsFlatRounded:
      canvas.DrawEdge(rect, win::Edge::kFlat);
      return;
    case TFrameStyle::fsFlatBold:
      canvas.DrawEdge(rect, win::Edge::kFlatBold);
      return;
    case TFrameStyle::fsGroove:
      canvas.DrawEdge(rect, win::Edge::kGroove);
      return;
    case TFrameStyle::fsBump:
      canvas.DrawEdge(rect, win::Edge::kBump);
      return;
    case TFrameStyle::fsLowered:
    case TFrameStyle::fsStatus:
      canvas.DrawEdge(rect, win::Edge::kLowered);
      return;
    case TFrameStyle::fsRaised:
    case TFrameStyle::fsPopup:
      canvas.DrawEdge(rect, win::Edge::kRaised);
      return;
    case TFrameStyle::fsButtonDown:
      canvas.DrawEdge(rect, win::Edge::kButtonDown);
      return;
    case TFrameStyle::fsButtonUp:
      canvas.DrawEdge(rect, win::Edge::kButtonUp);
      return;
  }
}

TRzPanel::TRzPanel(vcl::TComponent* owner) : vcl::TCustomControl(owner) { SetBounds(0, 0, 185, 41); }

void TRzPanel::Paint() {
  // The client area already holds the panel's colour, which the border width shows through.
  vcl::TCanvas& canvas = Canvas();
  vcl::TRect rect{0, 0, Width(), Height()};
  DrawFrameStyle(canvas, rect, border_outer_);
  // For a panel of 185 by 41 without an outer frame, a border width of 5 leaves 5, 5, 180, 36.
  rect = vcl::TRect{rect.Left + border_width_, rect.Top + border_width_, rect.Right - border_width_,
                    rect.Bottom - border_width_};
  DrawFrameStyle(canvas, rect, border_inner_);
  if (Caption().empty()) return;
  const vcl::TFont& font = DrawingFont();
  const int x = rect.Left + (rect.Width() - canvas.TextWidth(Caption().view(), font)) / 2;
  const int y = rect.Top + (rect.Height() - vcl::FontPixelHeight(font.height)) / 2;
  // A caption wider than the rectangle starts left of it, so the clip keeps both its ends off the
  // borders. It is set after the frames, which lie outside it.
  canvas.SetClip(rect);
  canvas.TextOut(x, y, Caption().view(), font);
}

bool TRzPanel::SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                                 vcl::TLayoutContext& context) {
  if (vcl::SameName(name, "BorderOuter")) {
    border_outer_ = FrameStyleFromLayout(value);
  } else if (vcl::SameName(name, "BorderInner")) {
    border_inner_ = FrameStyleFromLayout(value);
  } else if (vcl::SameName(name, "BorderWidth")) {
    border_width_ = vcl::LayoutInteger(value);
  } else {
    return vcl::TCustomControl::SetLayoutProperty(name, value, context);
  }
  return true;
}

}  // namespace raize

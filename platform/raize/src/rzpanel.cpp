#include "raize/rzpanel.h"

#include "rtl/exceptions.h"
#include "vcl/layout_value.h"

namespace raize {

TFrameStyle FrameStyleFromLayout(const vcl::TLayoutValue& value) {
  return static_cast<TFrameStyle>(vcl::LayoutEnum(
      value, {"fsNone", "fsFlat", "fsGroove", "fsBump", "fsLowered", "fsButtonDown", "fsRaised", "fsButtonUp",
              "fsStatus", "fsPopup", "fsFlatBold", "fsFlatRounded"}));
}

TRzPanel::TRzPanel(vcl::TComponent* owner) : vcl::TCustomControl(owner) { SetBounds(0, 0, 185, 41); }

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

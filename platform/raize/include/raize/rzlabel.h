// The component pack's label: a caption drawn in its parent, repainted at once when it changes.
#pragma once

#include "vcl/controls.h"

namespace raize {

class TRzLabel : public vcl::TGraphicControl {
 public:
  explicit TRzLabel(vcl::TComponent* owner);
  void SetCaption(const vcl::AnsiString& caption) override;
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value, vcl::TLayoutContext& context) override;
};

}  // namespace raize

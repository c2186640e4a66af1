// The component pack's panel: a windowed container with inner and outer borders.
#pragma once

#include "vcl/controls.h"

namespace raize {

class TRzPanel : public vcl::TCustomControl {
 public:
  explicit TRzPanel(vcl::TComponent* owner);
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value, vcl::TLayoutContext& context) override;
};

}  // namespace raize

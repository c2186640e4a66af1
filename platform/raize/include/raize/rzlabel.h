// The component pack's label: a caption drawn in its parent, repainted at once when it changes, so
// that a new text shows even while the thread handles no messages. It has a font of its own once
// the layout sets one (ParentFont = False), and its parent's colour behind the text unless it is
// transparent or the layout gives it a colour. AutoSize is stored; the label keeps the size the
// layout gives it (the headless window system has no font metrics) and draws inside it.
#pragma once

#include "vcl/controls.h"

namespace raize {

class TRzLabel : public vcl::TGraphicControl {
 public:
  explicit TRzLabel(vcl::TComponent* owner);
  // A new text is stored and drawn at once; the text it already shows changes nothing.
  void SetCaption(const vcl::AnsiString& caption) override;
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool auto_size) noexcept { auto_size_ = auto_size; }
  bool Transparent() const noexcept { return transparent_; }

  // The control's properties and AutoSize, Transparent.
  bool SetLayoutProperty(std::string_view name, const vcl::TLayoutValue& value,
                         vcl::TLayoutContext& context) override;

 protected:
  void Paint() override;

 private:
  bool parent_color_ = true;
  bool auto_size_ = true;
  bool transparent_ = false;
};

}  // namespace raize

// Visual controls: position, size, parent, caption, colour and font, and the window that a windowed
// control owns in the window system. Drawing goes through the window-system back-end (headless in
// tests); the class library never draws by itself otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/classes.h"

namespace vcl {

using HWND = uint64_t;  // an opaque window handle of the window system; 0 is none

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TFont {
  int charset = 1;  // DEFAULT_CHARSET
  AnsiString name;  // ANSI code page
  int height = 0;   // negative: character height in pixels
  int32_t color = 0;
  std::vector<std::string> style;
};

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  int Left() const noexcept { return left_; }
  int Top() const noexcept { return top_; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  void SetBounds(int left, int top, int width, int height);
  TAlign Align() const noexcept { return align_; }
  void SetAlign(TAlign align);
  TWinControl* Parent() const noexcept { return parent_; }
  void SetParent(TWinControl* parent);
  const AnsiString& Caption() const noexcept { return caption_; }
  virtual void SetCaption(const AnsiString& caption);
  int32_t Color() const noexcept { return color_; }
  void SetColor(int32_t color) { color_ = color; }
  const TFont& Font() const noexcept { return font_; }
  TFont& Font() noexcept { return font_; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // Redraws the control at once, without waiting for the message queue.
  virtual void Repaint();
  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;

 protected:
  virtual void Paint() {}

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  TWinControl* parent_ = nullptr;
  AnsiString caption_;
  int32_t color_ = 0;
  TFont font_;
  bool visible_ = true;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  int ClientWidth() const noexcept;
  int ClientHeight() const noexcept;
  // The control's window in the window system, created on first use.
  HWND Handle();
  bool HandleAllocated() const noexcept { return handle_ != 0; }

 protected:
  void AddControl(TControl* control);
  void RemoveControl(TControl* control) noexcept;
  virtual void CreateHandle();
  virtual void DestroyHandle() noexcept;
  HWND handle_ = 0;

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
};

class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

}  // namespace vcl

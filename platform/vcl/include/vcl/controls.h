// Visual controls: position, size, parent, caption, colour and font, and the window that a windowed
// control owns in the window system. Drawing goes through the window-system back-end (headless in
// tests); the class library never draws by itself otherwise.
//
// Ownership: a windowed control frees the controls it parents before it goes (the class library's
// rule), then its window; its owner frees whatever it still owns after that. A control is created
// and used on one thread, the one whose queue delivers its window's messages.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

namespace win {
struct Message;
}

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
  bool ParentFont() const noexcept { return parent_font_; }
  // The font the control draws with: its own, or, with ParentFont, its nearest parent's own font.
  const TFont& DrawingFont() const noexcept;
  void SetParentFont(bool parent_font) noexcept { parent_font_ = parent_font; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);

  // Redraws the control at once, without waiting for the message queue: a windowed control's client
  // area is first filled with its colour, then Paint draws on Canvas().
  virtual void Repaint();
  // How many times the control has drawn itself.
  int PaintCount() const noexcept { return paint_count_; }
  // Left, Top, Width, Height, Align, Caption, Color, Font.Charset/Color/Height/Name/Style,
  // ParentFont, ParentColor, Visible, Enabled, TabOrder.
  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;

 protected:
  virtual void Paint() {}
  // The canvas of the Paint in progress, in the control's coordinates; only valid inside Paint.
  TCanvas& Canvas() const noexcept { return *canvas_; }
  // The window this control draws into: its own for a windowed control, else its parent's; 0 when
  // that window has not been made.
  virtual HWND PaintWindow() const noexcept;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  TWinControl* parent_ = nullptr;
  AnsiString caption_;
  int32_t color_ = clBtnFace;
  TFont font_;
  bool parent_font_ = true;
  bool visible_ = true;
  bool enabled_ = true;
  int paint_count_ = 0;
  TCanvas* canvas_ = nullptr;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  int ClientWidth() const noexcept;
  int ClientHeight() const noexcept;
  // The control's window in the window system, created on first use (the parent's first). Raises
  // EOutOfResources when the window system makes no window.
  HWND Handle();
  bool HandleAllocated() const noexcept { return handle_ != 0; }

  void SetCaption(const AnsiString& caption) override;
  // Draws the control and the non-windowed controls it holds.
  void Repaint() override;

 protected:
  void AddControl(TControl* control);
  void RemoveControl(TControl* control) noexcept;
  virtual void CreateHandle();
  virtual void DestroyHandle() noexcept;
  // The class name of the control's window.
  virtual const char* WindowClassName() const noexcept { return "TWinControl"; }
  // The width and height that the window's frame takes from its bounds (0 for a plain control).
  virtual void FrameExtent(int& horizontal, int& vertical) const noexcept;
  // Handles one message of the control's window: paints and, for forms, close requests.
  virtual void WndProc(const win::Message& message);
  HWND PaintWindow() const noexcept override { return handle_; }
  HWND handle_ = 0;

 private:
  friend class TControl;
  static void DispatchToControl(void* context, const win::Message& message);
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

// TControl and TWinControl: bounds, parent chain, drawing, and the window of a windowed control.
#include "vcl/controls.h"

#include <algorithm>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "text_util.h"
#include "vcl/forms.h"
#include "vcl/layout_value.h"
#include "win/message.h"
#include "win/window.h"

namespace vcl {

using detail::SameText;

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// By now the TWinControl part is gone and the cast in SetParent gives null, so this only leaves
// the parent's list; ~TWinControl has already destroyed the window.
TControl::~TControl() { SetParent(nullptr); }

// The fields are set whether or not there is a window; CreateHandle passes them on when the window
// is made later.
void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed != nullptr && windowed->HandleAllocated())
    win::SetWindowBounds(windowed->handle_, left, top, width, height);
}

void TControl::SetAlign(TAlign align) { align_ = align; }

// The walk up the parent chain comes before any change, so a refused parent leaves the control
// where it was. With A holding B, making B the parent of A climbs from B to A and raises.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  for (TWinControl* up = parent; up != nullptr; up = up->Parent()) {
    if (up == this) throw rtl::EInvalidOperation("A control cannot have itself as its parent");
  }
  auto* windowed = dynamic_cast<TWinControl*>(this);
  if (parent_ != nullptr) {
    parent_->RemoveControl(this);
    // The window was made as a child of the old parent's window, so it is dropped here, and a new
    // one is made below once the new parent has a window. Otherwise the new parent's CreateHandle
    // makes it.
    if (windowed != nullptr) windowed->DestroyHandle();
  }
  parent_ = parent;
  if (parent_ == nullptr) return;
  parent_->AddControl(this);
  if (windowed != nullptr && parent_->HandleAllocated()) windowed->Handle();
}

void TControl::SetCaption(const AnsiString& caption) { caption_ = caption; }

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed != nullptr && windowed->HandleAllocated())
    win::ShowWindow(windowed->handle_, visible);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed != nullptr && windowed->HandleAllocated())
    win::EnableWindow(windowed->handle_, enabled);
}

// Draws at once and counts the call even when there is no window; the canvas then takes the calls
// and draws nothing. canvas_ is valid only while Paint runs.
void TControl::Repaint() {
  ++paint_count_;
  const HWND window = PaintWindow();
  auto* windowed = dynamic_cast<TWinControl*>(this);
  {
    // A windowed control draws in its own client area, any other at its place in its parent's.
    TCanvas canvas(window, windowed != nullptr ? 0 : left_, windowed != nullptr ? 0 : top_,
                   windowed != nullptr ? windowed->ClientWidth() : width_,
                   windowed != nullptr ? windowed->ClientHeight() : height_);
    // Declared after the canvas and so destroyed before it: canvas_ is null again before the
    // canvas goes, also when Paint throws.
    struct CanvasScope {
      TCanvas*& slot;
      ~CanvasScope() { slot = nullptr; }
    } scope{canvas_};
    canvas_ = &canvas;
    // Only a windowed control fills its background; any other draws over what its parent has
    // painted.
    if (windowed != nullptr)
      canvas.FillRect(TRect{0, 0, windowed->ClientWidth(), windowed->ClientHeight()}, color_);
    Paint();
  }
  // Stands outside the block so that the canvas is already destroyed when the window system is
  // told of the paint.
  if (window != 0) win::NotePaint(window);
}

// Climbs while ParentFont is set and ends at the first control with a font of its own, or at the
// top. The reference points into that control, so it must not outlive it.
const TFont& TControl::DrawingFont() const noexcept {
  const TControl* control = this;
  while (control->parent_font_ && control->parent_ != nullptr) control = control->parent_;
  return control->font_;
}

HWND TControl::PaintWindow() const noexcept {
  return parent_ != nullptr && parent_->HandleAllocated() ? parent_->handle_ : 0;
}

// Each bound is set with the other three kept, so their order in the layout does not matter: Left
// 8 and then Width 75 ends with both in place. A name not known here goes to TComponent, whose
// false tells the caller that nobody took it.
bool TControl::SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) {
  if (SameText(name, "Left")) {
    SetBounds(LayoutInteger(value), top_, width_, height_);
  } else if (SameText(name, "Top")) {
    SetBounds(left_, LayoutInteger(value), width_, height_);
  } else if (SameText(name, "Width")) {
    SetBounds(left_, top_, LayoutInteger(value), height_);
  } else if (SameText(name, "Height")) {
    SetBounds(left_, top_, width_, LayoutInteger(value));
  } else if (SameText(name, "Align")) {
    // The index in this list becomes the TAlign value, so the names must stand in the
    // enumeration's order: alBottom gives 2.
    SetAlign(static_cast<TAlign>(
        LayoutEnum(value, {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})));
  } else if (SameText(name, "Caption")) {
    SetCaption(LayoutAnsiString(value));
  } else if (SameText(name, "Color")) {
    SetColor(LayoutColor(value));
  } else if (SameText(name, "ParentColor")) {
    // The value is dropped but still read, so one that is not a Boolean raises EReadError.
    LayoutBoolean(value);  // the colour is stored explicitly wherever it matters
  } else if (SameText(name, "ParentFont")) {
    SetParentFont(LayoutBoolean(value));
  } else if (SameText(name, "Font.Charset")) {
    font_.charset = LayoutCharset(value);
  } else if (SameText(name, "Font.Color")) {
    font_.color = LayoutColor(value);
  } else if (SameText(name, "Font.Height")) {
    font_.height = LayoutInteger(value);
  } else if (SameText(name, "Font.Name")) {
    font_.name = LayoutAnsiString(value);
  } else if (SameText(name, "Font.Style")) {
    if (value.kind != TLayoutValue::Kind::Set) throw rtl::EReadError("Invalid property value");
    font_.style = value.set;
  } else if (SameText(name, "Visible")) {
    SetVisible(LayoutBoolean(value));
  } else if (SameText(name, "Enabled")) {
    SetEnabled(LayoutBoolean(value));
  } else if (SameText(name, "TabOrder")) {
    LayoutInteger(value);  // no keyboard focus in this window system
  } else {
    return TComponent::SetLayoutProperty(name, value, context);
  }
  return true;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Each deleted control takes itself out of controls_ through SetParent(nullptr), which ends the
// loop. It also leaves its owner's list in ~TComponent, so an owner that is not its parent does
// not free it a second time.
TWinControl::~TWinControl() {
  // The class library's rule: a windowed control frees the controls it holds.
  while (!controls_.empty()) delete controls_.back();
  DestroyHandle();
}

// A frame wider than the control gives 0, never a negative size: width 300 with a frame of 6 gives
// 294, width 4 gives 0.
int TWinControl::ClientWidth() const noexcept {
  int horizontal = 0, vertical = 0;
  FrameExtent(horizontal, vertical);
  return std::max(0, Width() - horizontal);
}

int TWinControl::ClientHeight() const noexcept {
  int horizontal = 0, vertical = 0;
  FrameExtent(horizontal, vertical);
  return std::max(0, Height() - vertical);
}

void TWinControl::FrameExtent(int& horizontal, int& vertical) const noexcept { horizontal = vertical = 0; }

HWND TWinControl::Handle() {
  if (handle_ == 0) CreateHandle();
  return handle_;
}

void TWinControl::SetCaption(const AnsiString& caption) {
  TControl::SetCaption(caption);
  if (handle_ != 0) win::SetWindowCaption(handle_, rtl::AnsiToUtf8(caption.view()));
}

// The fill in TControl::Repaint covers the controls without a window, so they are drawn again
// after it, in the order they were added. Windowed children are left out, as they repaint on their
// own paint messages.
void TWinControl::Repaint() {
  TControl::Repaint();
  for (TControl* control : controls_) {
    if (dynamic_cast<TWinControl*>(control) == nullptr && control->Visible()) control->Repaint();
  }
}

void TWinControl::AddControl(TControl* control) { controls_.push_back(control); }

void TWinControl::RemoveControl(TControl* control) noexcept { std::erase(controls_, control); }

void TWinControl::CreateHandle() {
  HWND parent_window = Parent() != nullptr ? Parent()->Handle() : 0;
  // A top-level window is owned by the application's window as it is at this moment.
  HWND owner = parent_window == 0 && Application != nullptr ? Application->Handle() : 0;
  HWND window = win::CreateWindow(WindowClassName(), rtl::AnsiToUtf8(Caption().view()), owner, parent_window,
                                  Left(), Top(), Width(), Height());
  if (window == 0) throw rtl::EOutOfResources("Error creating window");
  // Set before the children's windows are made, since each of them asks this control for its
  // handle and must find it.
  handle_ = window;
  win::SetWindowProc(window, &TWinControl::DispatchToControl, this);
  // The setters reach only an existing window, so the state stored before now is applied here. The
  // procedure is already bound, so a paint that follows the showing finds WndProc.
  if (!Enabled()) win::EnableWindow(window, false);
  if (Visible()) win::ShowWindow(window, true);
  for (TControl* control : controls_) {
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->Handle();
  }
}

// Goes through the children first, even when this control has no window itself. The fields are
// kept, so a later Handle() builds the window again from them.
void TWinControl::DestroyHandle() noexcept {
  for (TControl* control : controls_) {
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->DestroyHandle();
  }
  if (handle_ == 0) return;
  // Unbound before the window goes, so that no later message is sent to a control that may already
  // be freed.
  win::SetWindowProc(handle_, nullptr, nullptr);
  win::DestroyWindow(handle_);
  handle_ = 0;
}

void TWinControl::WndProc(const win::Message& message) {
  if (message.kind == win::MessageKind::kPaint) Repaint();
}

// The context is the TWinControl pointer given to SetWindowProc, so the cast must name that same
// type; the virtual call then reaches the derived class's WndProc.
void TWinControl::DispatchToControl(void* context, const win::Message& message) {
  static_cast<TWinControl*>(context)->WndProc(message);
}

}  // namespace vcl

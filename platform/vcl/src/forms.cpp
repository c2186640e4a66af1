// TForm: frame, placement on the desktop, the modal run and close requests.
#include "vcl/forms.h"

#include "rtl/exceptions.h"
#include "text_util.h"
#include "vcl/layout_value.h"
#include "win/backend.h"
#include "win/message.h"
#include "win/window.h"

namespace vcl {

using detail::SameText;

namespace {

// Frame metrics of the headless window system, in pixels: border on each side, caption bar.
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kCaption = 19;
constexpr int kToolCaption = 16;

// The border on each side and the caption bar of a frame style.
void FrameParts(TFormBorderStyle style, int& frame, int& caption) noexcept {
  frame = caption = 0;
  switch (style) {
    case TFormBorderStyle::bsNone:
      break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsDialog:
      frame = kFixedFrame;
      caption = kCaption;
      break;
    case TFormBorderStyle::bsSizeable:
      frame = kSizingFrame;
      caption = kCaption;
      break;
    case TFormBorderStyle::bsToolWindow:
      frame = kFixedFrame;
      caption = kToolCaption;
      break;
    case TFormBorderStyle::bsSizeToolWin:
      frame = kSizingFrame;
      caption = kToolCaption;
      break;
  }
}

// Disables the thread's other visible top-level windows for a modal run and undoes it.
class ModalScope {
 public:
  // Takes a snapshot of the windows that are enabled now and records just those it disabled
  // itself. With nested modal runs this keeps the levels apart: if form A has already disabled the
  // main window and then opens form B, B's scope records A but not the main window, so the main
  // window stays disabled when B ends.
  ModalScope(TForm& form, HWND self) : form_(form) {
    for (HWND window : win::ThreadTopLevelWindows()) {
      win::WindowInfo info;
      if (window != self && win::GetWindowInfo(window, info) && info.enabled &&
          win::EnableWindow(window, false))
        disabled_.push_back(window);
    }
  }
  // Runs on a normal return and when an exception leaves the modal loop. The form is hidden here,
  // so ShowModal has no hiding step of its own and the form can be shown modally again.
  ~ModalScope() {
    form_.SetVisible(false);
    for (HWND window : disabled_) win::EnableWindow(window, true);
    if (Application != nullptr) Application->HandBackQuit();
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  TForm& form_;
  std::vector<HWND> disabled_;
};

}  // namespace

// A form starts out hidden, which ShowModal depends on: it refuses a form that is already visible.
TForm::TForm(TComponent* owner) : TWinControl(owner) { SetVisible(false); }

TForm::~TForm() = default;

// The space the frame adds to the client area. For bsSizeable that is 2 * 4 = 8 across and 2 * 4 +
// 19 = 27 down; for bsNone both are 0.
void TForm::FrameExtent(int& horizontal, int& vertical) const noexcept {
  int frame = 0, caption = 0;
  FrameParts(border_style_, frame, caption);
  horizontal = 2 * frame;
  vertical = 2 * frame + caption;
}

// Converts a client size to outer bounds and keeps the position. A 300 x 200 client area with
// bsDialog becomes 306 x 225. The result depends on the border style in force at the time of the
// call.
void TForm::SetClientSize(int width, int height) {
  int horizontal = 0, vertical = 0;
  FrameExtent(horizontal, vertical);
  SetBounds(Left(), Top(), width + horizontal, height + vertical);
}

// Applies the client size held back while loading. It has to wait until all properties are read,
// because BorderStyle may follow ClientWidth in the layout and changes the frame added to it. A
// stored -1 means "not given", and that dimension then keeps its current client size.
void TForm::Loaded() {
  TWinControl::Loaded();
  if (loaded_client_width_ >= 0 || loaded_client_height_ >= 0) {
    SetClientSize(loaded_client_width_ >= 0 ? loaded_client_width_ : ClientWidth(),
                  loaded_client_height_ >= 0 ? loaded_client_height_ : ClientHeight());
  }
  // Back to "not given", so that a later call does not apply the layout's size again.
  loaded_client_width_ = loaded_client_height_ = -1;
}

void TForm::CreateHandle() {
  TWinControl::CreateHandle();
  // The window system learns the frame before the form first shows, so that a display can give the
  // client area its size and the frame its buttons.
  win::WindowFrame frame;
  // The caption bar counts towards the top edge alone: bsSizeable gives 4 at the left, right and
  // bottom, and 4 + 19 = 23 at the top.
  int border = 0, caption = 0;
  FrameParts(border_style_, border, caption);
  frame.left = frame.right = frame.bottom = border;
  frame.top = border + caption;
  frame.sizeable =
      border_style_ == TFormBorderStyle::bsSizeable || border_style_ == TFormBorderStyle::bsSizeToolWin;
  frame.dialog = border_style_ == TFormBorderStyle::bsDialog;
  frame.system_menu = (border_icons_ & biSystemMenu) != 0 && border_style_ != TFormBorderStyle::bsNone;
  frame.minimize_box = (border_icons_ & biMinimize) != 0;
  frame.maximize_box = (border_icons_ & biMaximize) != 0;
  win::Backend().SetWindowFrame(Handle(), frame);
}

// Centres the form for the centring positions and leaves its bounds alone for the others. Both the
// owner-form and the main-form setting use the application's window; if that window cannot be
// queried, they fall back to the desktop, whose origin is taken as 0, 0.
void TForm::PlaceOnShow() {
  int area_left = 0, area_top = 0, area_width = 0, area_height = 0;
  win::WindowInfo owner;
  if ((position_ == TPosition::poOwnerFormCenter || position_ == TPosition::poMainFormCenter) &&
      Application != nullptr && win::GetWindowInfo(Application->Handle(), owner)) {
    area_left = owner.left;
    area_top = owner.top;
    area_width = owner.width;
    area_height = owner.height;
  } else if (position_ == TPosition::poScreenCenter || position_ == TPosition::poDesktopCenter ||
             position_ == TPosition::poOwnerFormCenter || position_ == TPosition::poMainFormCenter) {
    win::Backend().DesktopSize(area_width, area_height);
  } else {
    return;
  }
  // With an owner at 100, 50 of size 800 x 600, a 306 x 225 form goes to 100 + 247 = 347 and 50 +
  // 187 = 237. A form wider than the area gets a negative offset and sticks out on both sides.
  SetBounds(area_left + (area_width - Width()) / 2, area_top + (area_height - Height()) / 2, Width(),
            Height());
}

TModalResult TForm::ShowModal() {
  if (Application == nullptr) throw rtl::EInvalidOperation("The class library is not initialised");
  // Testing modal_ as well as visibility stops a handler from starting a second modal run of the
  // same form inside the first.
  if (modal_ || Visible()) throw rtl::EInvalidOperation("Cannot make a visible window modal");
  // ModalScope needs the handle to leave the form's own window enabled.
  HWND self = Handle();
  modal_ = true;
  // Declared before the scope and so destroyed after it: modal_ is still true while ModalScope
  // hides the form and enables the other windows, and is cleared even when an exception ends the
  // run.
  struct ModalFlag {
    bool& flag;
    ~ModalFlag() { flag = false; }
  } modal_flag{modal_};
  ModalScope scope(*this, self);
  PlaceOnShow();
  SetVisible(true);
  if (OnShow) OnShow(this);
  // Without this reset, the result of an earlier run would end the loop after its first message.
  modal_result_ = mrNone;
  for (;;) {
    Application->HandleMessage();
    // Ending the application also ends the modal run, and mrCancel then replaces whatever result a
    // handler had set.
    if (Application->Terminated()) modal_result_ = mrCancel;
    if (modal_result_ != mrNone) break;
  }
  return modal_result_;
}

// In a modal run this just records the result; ShowModal sees it once the current message is
// handled, and its scope then hides the form. Otherwise the form is hidden at once. Neither way
// destroys it.
void TForm::Close() {
  if (modal_) {
    modal_result_ = mrCancel;
  } else {
    SetVisible(false);
  }
}

void TForm::WndProc(const win::Message& message) {
  if (message.kind == win::MessageKind::kClose) {
    Close();
  } else {
    TWinControl::WndProc(message);
  }
}

// Returns true once a property is dealt with and leaves unknown names to the base class.
// LayoutReader turns a final false into a "does not exist" error.
bool TForm::SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) {
  if (SameText(name, "ClientWidth")) {
    loaded_client_width_ = LayoutInteger(value);
    // While loading, the value is just stored for Loaded; afterwards it takes effect immediately.
    if (!Loading()) SetClientSize(loaded_client_width_, ClientHeight());
  } else if (SameText(name, "ClientHeight")) {
    loaded_client_height_ = LayoutInteger(value);
    if (!Loading()) SetClientSize(ClientWidth(), loaded_client_height_);
  } else if (SameText(name, "BorderStyle")) {
    // The position in this list becomes the enum value (bsSizeable gives 2), so the list must keep
    // the order of TFormBorderStyle.
    border_style_ = static_cast<TFormBorderStyle>(
        LayoutEnum(value, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}));
  } else if (SameText(name, "BorderIcons")) {
    if (value.kind != TLayoutValue::Kind::Set) throw rtl::EReadError("Invalid property value");
    unsigned icons = 0;
    // Each name sets the bit of its list position: [biSystemMenu, biMaximize] gives 1 | 4 = 5. The
    // list order must therefore agree with the masks CreateHandle tests. An empty set gives 0, and
    // an unknown name throws before border_icons_ is changed.
    for (const std::string& item : value.set) {
      TLayoutValue ident;
      ident.kind = TLayoutValue::Kind::Identifier;
      ident.text = item;
      icons |= 1u << LayoutEnum(ident, {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
    }
    border_icons_ = icons;
  } else if (SameText(name, "Position")) {
    position_ = static_cast<TPosition>(
        LayoutEnum(value, {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                           "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}));
  } else if (SameText(name, "PixelsPerInch")) {
    pixels_per_inch_ = LayoutInteger(value);
  } else if (SameText(name, "TextHeight")) {
    LayoutInteger(value);  // a design-time measure of the font; nothing scales here
  } else if (SameText(name, "OldCreateOrder")) {
    // Read for its type check alone; the value is dropped.
    LayoutBoolean(value);
  } else if (SameText(name, "OnShow")) {
    OnShow = context.Method(LayoutIdent(value));
  } else {
    return TWinControl::SetLayoutProperty(name, value, context);
  }
  return true;
}

}  // namespace vcl

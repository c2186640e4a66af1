// Forms and the application object.
//
// A form is built from its layout resource (a text file in the style of the class library's form
// files, compiled into the module and registered under its name): the derived class declares its
// published fields and handlers, and calls LoadLayout at the end of its constructor. The reader
// creates each component by class name with the form as owner, sets its properties, binds it to the
// field of the same name and binds event properties to handlers by name. When reading fails, the
// error leaves the constructor and the form's destructor frees every component made so far.
#pragma once

#include <string>
#include <string_view>

#include "vcl/controls.h"

namespace vcl {

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

// The names under which a form publishes its fields and event handlers to its layout.
class TPublished {
 public:
  virtual ~TPublished() = default;
  // `slot` receives the component of that name; the reader checks its class.
  template <class T>
  void Field(const std::string& name, T*& slot) {
    AddField(name, [&slot](TComponent* c) {
      slot = dynamic_cast<T*>(c);
      return slot != nullptr;
    });
  }
  template <class Form>
  void Method(const std::string& name, Form* form, void (Form::*handler)(TObject*)) {
    AddMethod(name, [form, handler](TObject* sender) { (form->*handler)(sender); });
  }

 protected:
  virtual void AddField(const std::string& name, std::function<bool(TComponent*)> bind) = 0;
  virtual void AddMethod(const std::string& name, TNotifyEvent handler) = 0;
};

// Registers a layout resource under `name` (compared without regard to case) for this module. The
// text is not copied: it must outlive the registration (a compiled-in constant).
void RegisterLayoutResource(const std::string& name, std::string_view text);

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
// BorderIcons: a set of these bits.
constexpr unsigned biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Shows the form modally over the application's window: the thread's other visible top-level
  // windows are disabled; the form is shown and OnShow raised; ModalResult is set to 0; then one
  // message at a time is taken (waiting when none is pending) and handled, until ModalResult is not
  // 0 (a close request sets 2; a quit message ends the run with 2 once it has been taken, and is
  // posted again for the loop outside). Then the form hides, the windows are enabled again, and the
  // result is returned. A form that is already visible raises EInvalidOperation.
  TModalResult ShowModal();
  TModalResult ModalResult() const noexcept { return modal_result_; }
  void SetModalResult(TModalResult result) noexcept { modal_result_ = result; }
  // A request to close, as from the close button: sets ModalResult to 2 while the form runs
  // modally; otherwise hides the form.
  void Close();
  bool Modal() const noexcept { return modal_; }

  void SetClientSize(int width, int height);
  TFormBorderStyle BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style) noexcept { border_style_ = style; }
  unsigned BorderIcons() const noexcept { return border_icons_; }
  void SetBorderIcons(unsigned icons) noexcept { border_icons_ = icons; }
  TPosition Position() const noexcept { return position_; }
  void SetPosition(TPosition position) noexcept { position_ = position; }
  int PixelsPerInch() const noexcept { return pixels_per_inch_; }
  TNotifyEvent OnShow;

  // The control's properties and ClientWidth, ClientHeight, BorderStyle, BorderIcons, Position,
  // PixelsPerInch, TextHeight, OldCreateOrder, OnShow.
  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;
  // Applies the client size stored by the layout, whatever the order of the size and the frame.
  void Loaded() override;

 protected:
  // Reads the named layout resource into this form; throws EResNotFound when it is not registered
  // and EReadError when it cannot be read.
  void LoadLayout(const std::string& resource_name);
  virtual void DeclarePublished(TPublished& published) {}
  void CreateHandle() override;
  const char* WindowClassName() const noexcept override { return "TForm"; }
  void FrameExtent(int& horizontal, int& vertical) const noexcept override;
  void WndProc(const win::Message& message) override;

 private:
  void PlaceOnShow();
  TModalResult modal_result_ = mrNone;
  bool modal_ = false;
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  unsigned border_icons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = TPosition::poDefaultPosOnly;
  int pixels_per_inch_ = 96;
  int loaded_client_width_ = -1;
  int loaded_client_height_ = -1;
};

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // The window that owns every top-level window the module shows; 0: none.
  HWND Handle() const noexcept { return handle_; }
  void SetHandle(HWND handle) noexcept { handle_ = handle; }
  // Handles every message pending for the calling thread, timers included, then returns. A quit
  // message taken here marks the application Terminated; the modal run then ends with 2.
  void ProcessMessages();
  // Whether a quit message has been taken and not yet handed back to an outer loop.
  bool Terminated() const noexcept { return terminated_; }
  // The title used as the caption of message dialogs.
  const AnsiString& Title() const noexcept { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }
  // Whether the module is a library (then the application object creates no window of its own).
  bool IsLibrary() const noexcept { return true; }

  // Takes one message, waiting for one; handles it or, for a quit message, marks Terminated.
  void HandleMessage();
  // Posts the taken quit message again for the message loop outside and clears Terminated.
  void HandBackQuit();

 private:
  void NoteQuit(int exit_code) noexcept;
  HWND handle_ = 0;
  bool terminated_ = false;
  int exit_code_ = 0;
  AnsiString title_;
};

// The module's application object, created when the class library initialises.
extern TApplication* Application;

// The class library's unit initialisation and finalisation, run by the module's load and unload
// after its memory manager is bound: creates and frees the application object and the registries.
// A second initialisation without finalisation does nothing.
void InitializeClassLibrary();
void FinalizeClassLibrary();

// Hands one message taken from the queue to the procedure of its window (nothing for thread
// messages and for windows without one).
void DispatchMessage(const win::Message& message);

}  // namespace vcl

// Forms and the application object.
//
// A form is built from its layout resource (a text file in the style of the class library's form
// files, compiled into the module and registered under its name): the derived class declares its
// published fields and handlers, and calls LoadLayout at the end of its constructor. The reader
// creates each component by class name with the form as owner, sets its properties, binds it to the
// field of the same name and binds event properties to handlers by name.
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

// Registers a layout resource under `name` (compared without regard to case) for this module.
void RegisterLayoutResource(const std::string& name, std::string_view text);

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Shows the form modally over the application's window: the thread's other top-level windows are
  // disabled, messages are handled until ModalResult is non-zero (a close request sets 2, a quit
  // message ends the run with 2), then the form hides and the result is returned.
  TModalResult ShowModal();
  TModalResult ModalResult() const noexcept { return modal_result_; }
  void SetModalResult(TModalResult result) noexcept { modal_result_ = result; }
  // A request to close, as from the close button: sets ModalResult to 2 while the form runs modally.
  void Close();

  void SetClientSize(int width, int height);
  TNotifyEvent OnShow;

  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;

 protected:
  // Reads the named layout resource into this form; throws EResNotFound when it is not registered.
  void LoadLayout(const std::string& resource_name);
  virtual void DeclarePublished(TPublished& published) {}
  void CreateHandle() override;

 private:
  TModalResult modal_result_ = mrNone;
};

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // The window that owns every top-level window the module shows; 0: none.
  HWND Handle() const noexcept { return handle_; }
  void SetHandle(HWND handle) noexcept { handle_ = handle; }
  // Handles every message pending for the calling thread, then returns.
  void ProcessMessages();
  // Whether the module is a library (then the application object creates no window of its own).
  bool IsLibrary() const noexcept { return true; }

 private:
  HWND handle_ = 0;
};

// The module's application object, created when the class library initialises.
extern TApplication* Application;

// The class library's unit initialisation and finalisation, run by the module's load and unload
// after its memory manager is bound: creates and frees the application object and the registries.
void InitializeClassLibrary();
void FinalizeClassLibrary();

}  // namespace vcl

// The application object of a library: it holds the window lent to it by the host and pumps the
// calling thread's messages; it makes no window of its own.
#include "registry.h"
#include "vcl/forms.h"
#include "win/message.h"
#include "win/window.h"

namespace vcl {

TApplication* Application = nullptr;

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() = default;

void TApplication::NoteQuit(int exit_code) noexcept {
  terminated_ = true;
  exit_code_ = exit_code;
}

void TApplication::ProcessMessages() {
  win::Message message;
  while (win::PeekMessage(message)) {
    if (message.kind == win::MessageKind::kQuit) {
      NoteQuit(static_cast<int>(message.wparam));
    } else {
      DispatchMessage(message);
    }
  }
}

void TApplication::HandleMessage() {
  win::Message message;
  if (!win::GetMessage(message)) {
    NoteQuit(static_cast<int>(message.wparam));
    return;
  }
  DispatchMessage(message);
}

void TApplication::HandBackQuit() {
  if (!terminated_) return;
  terminated_ = false;
  win::PostQuitMessage(exit_code_);
}

void DispatchMessage(const win::Message& message) {
  win::WindowProc proc = nullptr;
  void* context = nullptr;
  if (message.window != 0 && win::GetWindowProc(message.window, proc, context)) proc(context, message);
}

void InitializeClassLibrary() {
  if (Application == nullptr) Application = new TApplication(nullptr);
}

void FinalizeClassLibrary() {
  delete Application;
  Application = nullptr;
  detail::FreeRegistries();
}

}  // namespace vcl

/*
 * Shows a message box owned by the application's window; without an Application, the owner is 0
 * and the caption empty.
 */
#include "vcl/dialogs.h"

#include "rtl/codepage.h"
#include "vcl/forms.h"
#include "win/dialog.h"

namespace vcl {

void ShowMessage(const rtl::AnsiString& text) {
  HWND owner = Application != nullptr ? Application->Handle() : 0;
  std::string caption = Application != nullptr ? rtl::AnsiToUtf8(Application->Title().view()) : std::string();
  win::MessageBox(owner, rtl::AnsiToUtf8(text.view()), caption);
}

}  // namespace vcl

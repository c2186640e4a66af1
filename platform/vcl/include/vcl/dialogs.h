// The plain message dialog: the text and one OK button, modal, owned by the application's window.
#pragma once

#include "rtl/ansi_string.h"

namespace vcl {

void ShowMessage(const rtl::AnsiString& text);

}  // namespace vcl

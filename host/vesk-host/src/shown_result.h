// The result string as the host program prints it.
#pragma once

#include <string>

namespace vesk_host {

// A connection string that carries a password (Password or Pwd) is shown with the password masked;
// anything else, "0" included, is shown as it stands.
std::string ShownResult(const std::string& result_utf8);

}  // namespace vesk_host

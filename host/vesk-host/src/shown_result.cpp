#include "shown_result.h"

#include <exception>

#include "ado/connection_string.h"

namespace vesk_host {

std::string ShownResult(const std::string& result_utf8) {
  try {
    const ado::ConnectionProperties properties = ado::ConnectionProperties::Parse(result_utf8);
    if (properties.FindAny({"Password", "Pwd"})) return properties.Masked();
  } catch (const std::exception&) {
    // Not a connection string: nothing in it is known to be a password.
  }
  return result_utf8;
}

}  // namespace vesk_host

/*
 * Words and builds the exceptions that components raise. Provider failures pass through
 * ToOleException, which takes its text from OleMessageText and keeps the code and source; misuse
 * of a component goes through RaiseDatabaseError instead.
 */
#include "layer_errors.h"

#include <cstdio>

#include "oleaut/oleaut.h"
#include "rtl/codepage.h"

namespace ado::detail {
namespace {

// The system's texts for the codes that the layer and its providers raise without a description.
const char* SystemMessageFor(int32_t code) {
  // The cast lets the code match labels that lie above the int32_t range.
  switch (static_cast<uint32_t>(code)) {
    case 0x80004005u:
      return "Unspecified error";
    case 0x8007000Eu:
      return "Not enough storage is available to complete this operation";
    case 0x80040E14u:
      return "One or more errors occurred during processing of command";
    default:
      return nullptr;
  }
}

}  // namespace

std::string OleMessageText(const ProviderError& error) {
  std::string text = error.Description();
  // Without the unsigned cast, UTF-8 bytes above 0x7F could compare as negative and be cut off
  // too.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
    text.pop_back();
  if (!text.empty()) return text;
  if (const char* system = SystemMessageFor(error.Code())) return system;
  char buffer[32];
  // An empty description with code kDB_E_PARAMNOTOPTIONAL, which has no text above, gives "OLE
  // error 80040E10".
  std::snprintf(buffer, sizeof buffer, "OLE error %.8X", static_cast<unsigned>(error.Code()));
  return buffer;
}

rtl::EOleException ToOleException(const ProviderError& error) {
  return rtl::EOleException(rtl::Ansi(OleMessageText(error)), error.Code(), rtl::Ansi(error.Source()));
}

void RaiseDatabaseError(const vcl::TComponent& component, std::string_view text) {
  rtl::AnsiString message = component.Name();
  // An unnamed component gets no prefix.
  if (!message.empty()) message += rtl::AnsiString(": ");
  message += rtl::Ansi(text);
  throw rtl::EDatabaseError(message);
}

vcl::TComponent* RequireCom(vcl::TComponent* owner) {
  if (OleThreadHasCom() == 0) {
    throw rtl::EOleSysError(rtl::Ansi("CoInitialize has not been called"), kCO_E_NOTINITIALIZED);
  }
  return owner;
}

}  // namespace ado::detail

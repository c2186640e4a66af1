// How the components raise their errors: provider failures become EOleException once, where they
// reach a component; misuse of a component is an EDatabaseError prefixed with its name.
#pragma once

#include <string_view>

#include "ado/provider.h"
#include "rtl/exceptions.h"
#include "vcl/classes.h"

namespace ado::detail {

// The provider's description as the layer shows it: trailing blanks, control characters and full
// stops cut off; an empty description becomes the system's text for the code, else
// "OLE error XXXXXXXX".
std::string OleMessageText(const ProviderError& error);
rtl::EOleException ToOleException(const ProviderError& error);

[[noreturn]] void RaiseDatabaseError(const vcl::TComponent& component, std::string_view text);

// Raises EOleSysError "CoInitialize has not been called" when the calling thread has no COM.
// Returns `owner`, so that a constructor can check before its base class is built.
vcl::TComponent* RequireCom(vcl::TComponent* owner);

// Runs `call`, turning a ProviderError into EOleException.
template <class Call>
decltype(auto) ProviderCall(Call&& call) {
  try {
    return call();
  } catch (const ProviderError& error) {
    throw ToOleException(error);
  }
}

}  // namespace ado::detail

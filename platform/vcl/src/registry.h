// Internal access to the module's registries (see registry.cpp).
#pragma once

#include <string_view>

namespace vcl::detail {

// The registered text of a layout resource; false when none is registered under that name.
bool FindLayoutResource(std::string_view name, std::string_view& text);
// Frees both registries; the next registration makes them anew.
void FreeRegistries() noexcept;

}  // namespace vcl::detail

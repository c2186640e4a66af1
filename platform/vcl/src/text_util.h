// Small text helpers shared by the class library's sources.
#pragma once

#include <string>
#include <string_view>

namespace vcl::detail {

// Equal without regard to ASCII letter case, as the class library compares names.
bool SameText(std::string_view a, std::string_view b) noexcept;
std::string LowerAscii(std::string_view text);

}  // namespace vcl::detail

// The named-parameter scan that the command and the query run on every statement they are given.
//
// A colon outside quotes (single, double or back quotes; square brackets are not quotes) that is
// not followed by a second colon starts a parameter name, which runs to the next blank, comma,
// semicolon, closing parenthesis or line break; colon and name become the marker '?'. A doubled
// colon outside quotes becomes one colon. Everything inside quotes is left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ado {

struct ScannedStatement {
  std::string text;                     // the statement with markers in place of the parameters
  std::vector<std::string> parameters;  // the parameter names in order of appearance
};

ScannedStatement ScanParameters(std::string_view statement);

}  // namespace ado

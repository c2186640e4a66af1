// What the command and the query do with a statement when it is set and before it runs.
#pragma once

#include <cstddef>
#include <string>

namespace ado {
class TADOConnection;
}

namespace ado::detail {

struct PreparedStatement {
  std::string text;  // what goes to the provider
  size_t parameter_count = 0;
};

// With parameter checking on and a statement that is not empty: runs the named-parameter scan and
// asks the provider for parameter information, opening the connection first when it is closed;
// every error in asking (the opening included) is ignored, as nothing runs yet.
PreparedStatement PrepareStatement(std::string utf8, bool param_check, TADOConnection* connection);

// A statement with parameters cannot run without their values: raises EOleException.
void CheckParameterValues(size_t parameter_count);

}  // namespace ado::detail

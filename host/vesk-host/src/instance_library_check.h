// Whether the instance library has a connection string to give, asked before the job runs so that
// a missing setting is named before the job fails on it.
#pragma once

#include <string>

namespace vesk_host {

// The warning for standard error when the instance library in `instance_folder` (with its trailing
// '/') loads and its GetSqlHinstance hands back the empty text: what is missing and how to set it.
// Empty when a string comes back, and when the library or the function is missing, which the
// plug-in reports itself. The library is released again before this returns. Needs the shared
// memory manager as this module's memory manager, since the string's block comes from it.
std::string MissingConnectionWarning(const std::string& instance_folder);

}  // namespace vesk_host

// The data files that this process holds for the online databases of its servers, each with an
// exclusive open-file-description lock, so that an exclusive open of the file elsewhere (another
// process, or another open file description in this one) fails as a sharing violation.
//
// The lock covers the whole file but the 512 bytes at 1 GiB where SQLite takes its own locks:
// open-file-description locks conflict with SQLite's process-associated locks even within one
// process, so a lock over those bytes would shut out the engine's own connections.
// Callers hold the engine's lock (engine_state.h); the holds live until released or ShutdownEngine.
#pragma once

#include <string>

namespace sqlserver::detail {

// Who holds a file: a database of one server.
struct HoldOwner {
  std::string server;    // the server folder's canonical path
  std::string database;  // the name as the catalogue stores it
};

// Holds the file for `owner`. Raises ServerError 5120 when the file is missing or cannot be locked,
// or when another database holds it already. `shown_path` is the path for messages (UTF-8).
void HoldFile(const std::string& os_path, const std::string& shown_path, const HoldOwner& owner);
bool IsHeld(const HoldOwner& owner);
void ReleaseFile(const HoldOwner& owner) noexcept;
void ReleaseAllFiles() noexcept;
// ReleaseAllFiles, then frees the list itself.
void FreeHoldList() noexcept;

// SQL Server's text for a physical file it cannot open, with the operating-system error.
std::string CannotOpenPhysicalFile(const std::string& shown_path, int os_error_code);

}  // namespace sqlserver::detail

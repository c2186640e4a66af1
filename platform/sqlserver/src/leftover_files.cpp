/*
 * Moves SQLite's side files out of the way by renaming them, and returns the old and new paths for
 * the caller to log.
 */
#include "leftover_files.h"

#include <filesystem>
#include <system_error>

#include "file_holds.h"
#include "sqlserver/server.h"

namespace sqlserver::detail {

std::vector<SetAsideFile> SetAsideLeftovers(const std::string& os_path, const std::string& shown_path) {
  namespace fs = std::filesystem;
  std::vector<SetAsideFile> moved;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string leftover = os_path + suffix;
    std::error_code error;
    // The link itself is examined and not its target, so a dangling symbolic link counts as
    // present too.
    if (!fs::exists(fs::symlink_status(leftover, error))) continue;
    std::string target;
    // Rename would replace an existing target, so the number rises until a name is free: with -1
    // taken, -2 is used.
    for (int n = 1;; ++n) {
      target = leftover + ".set-aside-" + std::to_string(n);
      if (!fs::exists(fs::symlink_status(target, error))) break;
    }
    fs::rename(leftover, target, error);
    if (error) throw ServerError(5120, CannotOpenPhysicalFile(shown_path + suffix, 5));
    moved.push_back({leftover, target});
  }
  return moved;
}

}  // namespace sqlserver::detail

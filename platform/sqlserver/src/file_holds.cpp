/*
 * Keeps a process-wide list that ties an owner to an open descriptor, whose locks last as long as
 * that descriptor stays open. HoldFile looks for the file in the list, then locks it, and adds an
 * entry only when both steps succeed. The release functions close the descriptors, which gives up
 * the locks.
 */
#include "file_holds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sqlserver/server.h"

namespace sqlserver::detail {
namespace {

constexpr off_t kSqliteLockBytes = 0x40000000;  // SQLite's pending byte; its locks take 512 bytes from here
constexpr off_t kSqliteLockLength = 512;

struct Hold {
  HoldOwner owner;
  dev_t device;
  ino_t inode;
  int fd;
};

// Created on first use and freed by FreeHoldList; callers hold the engine's lock.
std::vector<Hold>* g_holds = nullptr;

std::vector<Hold>& Holds() {
  if (g_holds == nullptr) g_holds = new std::vector<Hold>;
  return *g_holds;
}

bool SameOwner(const HoldOwner& a, const HoldOwner& b) {
  return a.server == b.server && a.database == b.database;
}

// Does not wait: a conflicting lock makes the call fail at once. A length of 0 reaches to the end
// of the file, however far it grows. The zeroed struct matters, since these lock commands require
// l_pid to be 0.
bool LockRange(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether a SQLite connection elsewhere holds a lock on the file (it reads or writes it now), which
// the hold's lock spares.
bool SqliteLocked(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSqliteLockBytes;
  lock.l_len = kSqliteLockLength;
  // The query overwrites `lock` with a conflicting lock, or sets its type to F_UNLCK when there is
  // none. A query that fails counts as locked.
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

}  // namespace

std::string CannotOpenPhysicalFile(const std::string& shown_path, int os_error_code) {
  const char* reason = os_error_code == 2 ? "The system cannot find the file specified."
                       : os_error_code == 32
                           ? "The process cannot access the file because it is being used by another process."
                       : os_error_code == 5 ? "Access is denied."
                                            : "The file cannot be opened.";
  return "Unable to open the physical file \"" + shown_path + "\". Operating system error " +
         std::to_string(os_error_code) + ": \"" + std::to_string(os_error_code) + "(" + reason + ")\".";
}

void HoldFile(const std::string& os_path, const std::string& shown_path, const HoldOwner& owner) {
  const int fd = open(os_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // The messages use Windows error codes: a missing path becomes 2 and a refused one 5, while
    // other errno values go through as they are.
    const int code = errno == ENOENT || errno == ENOTDIR ? 2 : errno == EACCES || errno == EPERM ? 5 : errno;
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, code));
  }
  struct stat info {};
  fstat(fd, &info);
  for (const Hold& hold : Holds()) {
    // Device and inode identify the file itself, so a second path or hard link to it is
    // recognised. Holding it again for the same owner changes nothing; another owner gets the
    // sharing violation.
    if (hold.device != info.st_dev || hold.inode != info.st_ino) continue;
    close(fd);
    if (SameOwner(hold.owner, owner)) return;
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 32));
  }
  // The two ranges leave a gap from 0x40000000 up to 0x40000200. SqliteLocked then asks about that
  // gap, since these locks cannot notice a SQLite user there.
  if (!LockRange(fd, 0, kSqliteLockBytes) || !LockRange(fd, kSqliteLockBytes + kSqliteLockLength, 0) ||
      SqliteLocked(fd)) {
    close(fd);  // closing the description drops a part that was locked
    throw ServerError(5120, CannotOpenPhysicalFile(shown_path, 32));
  }
  // From here on the list owns the descriptor, and a release closes it.
  Holds().push_back(Hold{owner, info.st_dev, info.st_ino, fd});
}

bool IsHeld(const HoldOwner& owner) {
  for (const Hold& hold : Holds()) {
    if (SameOwner(hold.owner, owner)) return true;
  }
  return false;
}

void ReleaseFile(const HoldOwner& owner) noexcept {
  std::erase_if(Holds(), [&](const Hold& hold) {
    if (!SameOwner(hold.owner, owner)) return false;
    close(hold.fd);
    return true;
  });
}

void ReleaseAllFiles() noexcept {
  for (const Hold& hold : Holds()) close(hold.fd);
  Holds().clear();
}

void FreeHoldList() noexcept {
  ReleaseAllFiles();
  delete g_holds;
  // Reset so that a later call to Holds() creates a new list.
  g_holds = nullptr;
}

}  // namespace sqlserver::detail

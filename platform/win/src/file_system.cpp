// The operating system's files behind win/file.h: POSIX descriptors, with share modes built from
// open-file-description locks and flock, both owned by the descriptor's open file description and
// released when it closes.
//
// Each handle keeps its own file pointer, as the window system's handles do, and reads and writes
// at it with pread and pwrite. Asking for the position, or moving it from the start or from where
// it is, then costs no system call; only a move from the end asks the OS, for the size.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win/file.h"

namespace win {
namespace {

FileError FromErrno(int os_error, const std::string& path = {}) { return FileErrorFromErrno(os_error, path); }

FileError SharingViolation(int os_error) { return {FileErrorCode::kSharingViolation, os_error}; }

// Takes the locks that stand for the share mode, without waiting. A conflict is a sharing
// violation; any other failure keeps its own error.
FileError LockForShareMode(int fd, FileAccess access, FileShare share) {
  const bool exclusive = share == FileShare::kNone;
  struct flock range {};
  range.l_type = exclusive && access == FileAccess::kReadWrite ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // the whole file, however far it grows
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int os_error = errno;
    return os_error == EAGAIN || os_error == EACCES ? SharingViolation(os_error) : FromErrno(os_error);
  }
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int os_error = errno;
    if (os_error == EINTR) continue;
    return os_error == EWOULDBLOCK ? SharingViolation(os_error) : FromErrno(os_error);
  }
  return {};
}

int OpenDescriptor(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// One open handle: its descriptor and its file pointer. The lock keeps each operation on the
// handle whole when threads share it, as the window system serialises a synchronous handle.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  const int fd;
  std::mutex lock;
  int64_t position = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  FileError Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation,
                 HANDLE& file) override {
    const bool create = creation == FileCreation::kCreateAlways;
    // A create never passes O_TRUNC: the file is emptied only once the locks are held.
    int flags = access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY;
    if (create) flags |= O_CREAT;
    const int fd = OpenDescriptor(path, flags);
    if (fd < 0) return FromErrno(errno, path);

    FileError error;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = FromErrno(errno, path);
    } else if (S_ISDIR(info.st_mode)) {
      error = {FileErrorCode::kAccessDenied, EISDIR};  // a folder is not a file to open
    } else {
      error = LockForShareMode(fd, access, share);
    }
    if (error.ok() && create && info.st_size != 0) {
      while (::ftruncate(fd, 0) != 0) {
        if (errno == EINTR) continue;
        error = FromErrno(errno, path);
        break;
      }
    }
    if (!error.ok()) {
      ::close(fd);
      return error;
    }
    std::lock_guard guard(table_lock_);
    table_[fd] = std::make_shared<OpenFile>(fd);
    file = fd;
    return {};
  }

  FileError Read(HANDLE file, void* buffer, uint32_t count, uint32_t& done) override {
    done = 0;
    const std::shared_ptr<OpenFile> open = Find(file);
    if (!open) return {FileErrorCode::kInvalidHandle, EBADF};
    std::lock_guard guard(open->lock);
    const size_t wanted = count > INT_MAX ? INT_MAX : count;
    ssize_t got;
    do {
      got = ::pread(open->fd, buffer, wanted, static_cast<off_t>(open->position));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return FromErrno(errno);
    done = static_cast<uint32_t>(got);
    open->position += got;
    return {};
  }

  // Writes the whole count unless the OS refuses part of it: a partial write goes on with the
  // rest, so a full disk shows as an error, with the bytes that did reach the file in `done`.
  FileError Write(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) override {
    done = 0;
    const std::shared_ptr<OpenFile> open = Find(file);
    if (!open) return {FileErrorCode::kInvalidHandle, EBADF};
    std::lock_guard guard(open->lock);
    const char* bytes = static_cast<const char*>(buffer);
    FileError error;
    while (done < count) {
      const uint32_t rest = count - done;
      const ssize_t put = ::pwrite(open->fd, bytes + done, rest > INT_MAX ? INT_MAX : rest,
                                   static_cast<off_t>(open->position + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        error = FromErrno(errno);
        break;
      }
      if (put == 0) {
        error = {FileErrorCode::kDiskFull, ENOSPC};
        break;
      }
      done += static_cast<uint32_t>(put);
    }
    open->position += done;
    return error;
  }

  FileError Seek(HANDLE file, int64_t distance, SeekOrigin origin, int64_t& position) override {
    const std::shared_ptr<OpenFile> open = Find(file);
    if (!open) return {FileErrorCode::kInvalidHandle, EBADF};
    std::lock_guard guard(open->lock);
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) {
      base = open->position;
    } else if (origin == SeekOrigin::kEnd) {
      const off_t end = ::lseek(open->fd, 0, SEEK_END);
      if (end < 0) return FromErrno(errno);
      base = end;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target)) return {FileErrorCode::kInvalidParameter, EOVERFLOW};
    if (target < 0) return {FileErrorCode::kNegativeSeek, EINVAL};
    open->position = target;
    position = target;
    return {};
  }

  FileError SetEnd(HANDLE file) override {
    const std::shared_ptr<OpenFile> open = Find(file);
    if (!open) return {FileErrorCode::kInvalidHandle, EBADF};
    std::lock_guard guard(open->lock);
    while (::ftruncate(open->fd, static_cast<off_t>(open->position)) != 0) {
      if (errno != EINTR) return FromErrno(errno);
    }
    return {};
  }

  FileError Close(HANDLE file) override {
    std::shared_ptr<OpenFile> open;
    {
      std::lock_guard guard(table_lock_);
      const auto found = table_.find(file);
      if (found == table_.end()) return {FileErrorCode::kInvalidHandle, EBADF};
      open = std::move(found->second);
      table_.erase(found);
    }
    std::lock_guard guard(open->lock);  // waits for an operation of another thread to finish
    // The descriptor is gone after close even when it reports an error, so it is never retried.
    if (::close(open->fd) != 0 && errno != EINTR) return FromErrno(errno);
    return {};
  }

 private:
  std::shared_ptr<OpenFile> Find(HANDLE file) {
    std::lock_guard guard(table_lock_);
    const auto found = table_.find(file);
    return found == table_.end() ? nullptr : found->second;
  }

  std::mutex table_lock_;
  std::unordered_map<HANDLE, std::shared_ptr<OpenFile>> table_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  // Never destroyed, so that files closed during the process's exit still find it.
  static auto* files = new PosixFileSystem;
  return *files;
}

}  // namespace win

// Files of the window system, process-wide (libvesk_win.so): open or create a file with an access
// and a share mode, read, write, seek with 64-bit positions, close. Nothing here throws; a failure
// is a false result or kInvalidHandleValue, and the calling thread's LastFileError() tells what
// went wrong as an error code (numbered as the window system numbers them) and the system's text.
//
// Share mode none holds the file exclusively: while the handle is open, no other open of the file
// succeeds, in this process or another, and the open itself fails with kSharingViolation while the
// file is open elsewhere. It is built on advisory locks of the open file description: a write lock
// (fcntl F_OFD_SETLK, F_WRLCK) on the whole file for a handle that can write, a read lock on the
// whole file for a read-only handle (a write lock needs a writable descriptor), and, for both, an
// exclusive flock so that two read-only exclusive handles exclude each other too. A shared open
// takes the shared forms of both locks, so it fails while an exclusive handle is open and makes an
// exclusive open fail. What it does not imitate: shared opens do not deny each other reading or
// writing, and a program that opens the file without taking these locks is not stopped.
//
// Each handle has its own file pointer, kept by this layer: asking for it or moving it from the
// start or the current place makes no system call, a move from the end asks the OS for the size.
//
// kCreateAlways takes the lock before it empties anything, so a file held elsewhere is never
// truncated by a create that then fails. Descriptors are close-on-exec.
//
// Fault seam: every call goes through the installed FileSystem. Tests install a wrapper (such as
// FaultInjectingFileSystem) that forwards to the real one and fails chosen operations; the code
// above this layer cannot tell.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace win {

using HANDLE = intptr_t;
constexpr HANDLE kInvalidHandleValue = -1;

enum class FileAccess { kRead, kReadWrite };
enum class FileShare { kNone, kRead, kReadWrite };
enum class FileCreation {
  kOpenExisting,  // the file must exist
  kCreateAlways,  // a missing file is created, an existing one emptied
};
enum class SeekOrigin { kBegin, kCurrent, kEnd };

enum class FileErrorCode : uint32_t {
  kSuccess = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kWriteProtect = 19,
  kSharingViolation = 32,
  kInvalidParameter = 87,
  kDiskFull = 112,
  kInvalidName = 123,
  kNegativeSeek = 131,
  kFilenameTooLong = 206,
  kFileTooLarge = 223,
  kIoDevice = 1117,
  kOther = 0xFFFFFFFF,  // an OS error without a counterpart; the text comes from the OS
};

struct FileError {
  FileErrorCode code = FileErrorCode::kSuccess;
  int os_error = 0;  // the errno behind it, 0 when none
  bool ok() const noexcept { return code == FileErrorCode::kSuccess; }
};

// The system's text for an error, such as "The system cannot find the file specified.".
std::string FileErrorText(const FileError& error);
// Translates an errno from an operation on `path` (empty when none) into a FileError. ENOENT tells
// a missing file from a missing folder by looking at the folder part of `path`.
FileError FileErrorFromErrno(int os_error, const std::string& path = {});

// The calling thread's last failure of a call below; calls that succeed leave it as it was.
FileError LastFileError();
std::string LastFileErrorText();

// Null-terminated 8-bit path, used byte for byte. kInvalidHandleValue on failure.
HANDLE CreateFile(const char* path, FileAccess access, FileShare share, FileCreation creation);
// Reads up to `count` bytes; `done` is 0 at the end of the file.
bool ReadFile(HANDLE file, void* buffer, uint32_t count, uint32_t& done);
// Writes `count` bytes; on failure `done` holds the bytes that reached the file.
bool WriteFile(HANDLE file, const void* buffer, uint32_t count, uint32_t& done);
// Moves the file position; `position` receives the new one. A target before the start fails.
bool SetFilePointer(HANDLE file, int64_t distance, SeekOrigin origin, int64_t& position);
// Makes the file end at the handle's position: cut there, or grown to it with zero bytes.
bool SetEndOfFile(HANDLE file);
// Releases the handle and its locks, also when the OS reports a failure.
bool CloseHandle(HANDLE file);

// The operations behind the calls above. An implementation speaks FileError: it translates the
// OS's errors itself, once, where it sees them. Handles are the implementation's own; a wrapper
// must hand back its target's handles unchanged, so that a handle opened while a wrapper was
// installed can still be closed after it has been removed.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual FileError Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation,
                         HANDLE& file) = 0;
  virtual FileError Read(HANDLE file, void* buffer, uint32_t count, uint32_t& done) = 0;
  virtual FileError Write(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) = 0;
  virtual FileError Seek(HANDLE file, int64_t distance, SeekOrigin origin, int64_t& position) = 0;
  virtual FileError SetEnd(HANDLE file) = 0;
  virtual FileError Close(HANDLE file) = 0;
};

// The operating system's files, as described at the top.
FileSystem& SystemFileSystem();

// Installs `files` for the whole process; null puts the system's back. The caller keeps ownership
// and keeps it alive while it is installed. Meant for tests: install before the code under test
// runs and remove after it has finished.
void SetFileSystemForTesting(FileSystem* files);

// Forwards every operation to its target; derive from it and override what a test changes.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  FileError Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation,
                 HANDLE& file) override {
    return target_.Open(path, access, share, creation, file);
  }
  FileError Read(HANDLE file, void* buffer, uint32_t count, uint32_t& done) override {
    return target_.Read(file, buffer, count, done);
  }
  FileError Write(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) override {
    return target_.Write(file, buffer, count, done);
  }
  FileError Seek(HANDLE file, int64_t distance, SeekOrigin origin, int64_t& position) override {
    return target_.Seek(file, distance, origin, position);
  }
  FileError SetEnd(HANDLE file) override { return target_.SetEnd(file); }
  FileError Close(HANDLE file) override { return target_.Close(file); }

 protected:
  FileSystem& target() noexcept { return target_; }

 private:
  FileSystem& target_;
};

// A fault plan over another file system. Only files opened under a path that ends with the chosen
// suffix take part (all files when it is empty); their reads and writes are counted from 1 in the
// order they happen, across all such files. Thread-safe.
class FaultInjectingFileSystem : public FileSystemWrapper {
 public:
  enum class Operation { kRead, kWrite };
  // Called before each counted read or write, with its number; it may post messages or look at
  // files, but must not call back into this file system's counted operations.
  using Observer = std::function<void(Operation operation, int number)>;

  explicit FaultInjectingFileSystem(FileSystem& target = SystemFileSystem());
  ~FaultInjectingFileSystem() override;

  void WatchPathsEndingWith(std::string suffix);
  // The read or write with this number fails with `error` (kIoDevice by default); nothing moves.
  void FailRead(int number, FileError error = {FileErrorCode::kIoDevice, EIO});
  void FailWrite(int number, FileError error = {FileErrorCode::kIoDevice, EIO});
  // The read with this number delivers at most `bytes` bytes (0: nothing, as at the end of the
  // file) and reports success.
  void ShortRead(int number, uint32_t bytes);
  // The write with this number takes only its first `bytes` bytes and reports success.
  void ShortWrite(int number, uint32_t bytes);
  // Writes to watched files may put `bytes` bytes in all: a write past that takes what still fits
  // and reports it, and once nothing fits a write fails with kDiskFull, as on a full disk.
  void LimitDiskSpace(uint64_t bytes);
  void SetObserver(Observer observer);

  int Reads() const;
  int Writes() const;
  // Watched handles opened and not yet closed.
  int OpenWatchedFiles() const;

  FileError Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation,
                 HANDLE& file) override;
  FileError Read(HANDLE file, void* buffer, uint32_t count, uint32_t& done) override;
  FileError Write(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) override;
  FileError Close(HANDLE file) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace win

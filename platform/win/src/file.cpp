// The public file calls: they route through the installed FileSystem and keep the calling thread's
// last error. Also the error texts and the one translation of errno into error codes.
#include "win/file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace win {
namespace {

// Null means nothing is installed, and Files() then falls back to SystemFileSystem(). The release
// store that sets this pairs with the acquire load in Files(), so a thread that sees the new
// pointer also sees the object fully built.
std::atomic<FileSystem*> installed_files{nullptr};
// Written only through Fail, so a successful call leaves an older failure in place. Read it only
// after a call has reported failure, and on the same thread.
thread_local FileError last_error;

FileSystem& Files() {
  FileSystem* files = installed_files.load(std::memory_order_acquire);
  return files != nullptr ? *files : SystemFileSystem();
}

// The constant false lets callers write `error.ok() || Fail(error)`: on success the short circuit
// skips the store, on failure the error is kept and false comes back.
bool Fail(const FileError& error) {
  last_error = error;
  return false;
}

// The folder is everything before the last slash: "a/b.txt" gives "a", "/b.txt" gives "/", and
// "b.txt" or an empty path gives ".", the current folder.
bool FolderExists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder(slash == std::string::npos ? std::string_view(".")
                           : slash == 0               ? std::string_view("/")
                                                      : std::string_view(path).substr(0, slash));
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as one. A folder that cannot be
  // examined counts as absent.
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string FileErrorText(const FileError& error) {
  switch (error.code) {
    case FileErrorCode::kSuccess:
      return "The operation completed successfully.";
    case FileErrorCode::kFileNotFound:
      return "The system cannot find the file specified.";
    case FileErrorCode::kPathNotFound:
      return "The system cannot find the path specified.";
    case FileErrorCode::kTooManyOpenFiles:
      return "The system cannot open the file.";
    case FileErrorCode::kAccessDenied:
      return "Access is denied.";
    case FileErrorCode::kInvalidHandle:
      return "The handle is invalid.";
    case FileErrorCode::kNotEnoughMemory:
      return "Not enough memory resources are available to process this command.";
    case FileErrorCode::kWriteProtect:
      return "The media is write protected.";
    case FileErrorCode::kSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    case FileErrorCode::kInvalidParameter:
      return "The parameter is incorrect.";
    case FileErrorCode::kDiskFull:
      return "There is not enough space on the disk.";
    case FileErrorCode::kInvalidName:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case FileErrorCode::kNegativeSeek:
      return "An attempt was made to move the file pointer before the beginning of the file.";
    case FileErrorCode::kFilenameTooLong:
      return "The filename or extension is too long.";
    case FileErrorCode::kFileTooLarge:
      return "The file size exceeds the limit allowed and cannot be saved.";
    case FileErrorCode::kIoDevice:
      return "The request could not be performed because of an I/O device error.";
    case FileErrorCode::kOther:
      break;
  }
  // This needs the GNU strerror_r, which returns the text and may leave the buffer unused, so the
  // string is built from the returned pointer.
  char buffer[256];
  return std::string(::strerror_r(error.os_error, buffer, sizeof buffer)) + ".";
}

// Several errno values share one code, so the original number travels with it: EPERM and EACCES
// both become kAccessDenied but stay distinct in os_error.
FileError FileErrorFromErrno(int os_error, const std::string& path) {
  auto code = FileErrorCode::kOther;
  switch (os_error) {
    case 0:
      code = FileErrorCode::kSuccess;
      break;
    case ENOENT:
      // ENOENT does not say which part of the path is missing. For "logs/a.txt" the answer is
      // kFileNotFound if "logs" is a folder now, otherwise kPathNotFound.
      code = FolderExists(path) ? FileErrorCode::kFileNotFound : FileErrorCode::kPathNotFound;
      break;
    case ENOTDIR:
      code = FileErrorCode::kPathNotFound;
      break;
    case EMFILE:
    case ENFILE:
      code = FileErrorCode::kTooManyOpenFiles;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
      code = FileErrorCode::kAccessDenied;
      break;
    case EBADF:
      code = FileErrorCode::kInvalidHandle;
      break;
    case ENOMEM:
      code = FileErrorCode::kNotEnoughMemory;
      break;
    case EROFS:
      code = FileErrorCode::kWriteProtect;
      break;
    case EAGAIN:
    case ETXTBSY:
      code = FileErrorCode::kSharingViolation;
      break;
    case EINVAL:
      code = FileErrorCode::kInvalidParameter;
      break;
    case ENOSPC:
    case EDQUOT:
      code = FileErrorCode::kDiskFull;
      break;
    case EILSEQ:  // a name the file system cannot store
      code = FileErrorCode::kInvalidName;
      break;
    case ENAMETOOLONG:
      code = FileErrorCode::kFilenameTooLong;
      break;
    case EFBIG:
      code = FileErrorCode::kFileTooLarge;
      break;
    case EIO:
      code = FileErrorCode::kIoDevice;
      break;
    // An unlisted errno stays kOther, for which FileErrorText asks the C library for the wording.
    default:
      break;
  }
  return {code, os_error};
}

FileError LastFileError() { return last_error; }
std::string LastFileErrorText() { return FileErrorText(last_error); }

// The pointer is not owned, so the object must outlive its use here; null brings back the system's
// files. Each call looks up the file system afresh, so a handle opened before a switch is passed
// to the new one.
void SetFileSystemForTesting(FileSystem* files) { installed_files.store(files, std::memory_order_release); }

HANDLE CreateFile(const char* path, FileAccess access, FileShare share, FileCreation creation) {
  // The null test has to come first, because Open takes a std::string and building one from null
  // is undefined.
  if (path == nullptr || *path == '\0') {
    Fail(FileError{FileErrorCode::kPathNotFound, ENOENT});
    return kInvalidHandleValue;
  }
  HANDLE file = kInvalidHandleValue;
  const FileError error = Files().Open(path, access, share, creation, file);
  if (!error.ok()) {
    Fail(error);
    return kInvalidHandleValue;
  }
  return file;
}

bool ReadFile(HANDLE file, void* buffer, uint32_t count, uint32_t& done) {
  // Cleared before the handle check, so a rejected handle also reports zero bytes. With the
  // system's files, reading at the end of the file succeeds with done at 0.
  done = 0;
  if (file == kInvalidHandleValue) return Fail({FileErrorCode::kInvalidHandle, EBADF});
  const FileError error = Files().Read(file, buffer, count, done);
  return error.ok() || Fail(error);
}

bool WriteFile(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  if (file == kInvalidHandleValue) return Fail({FileErrorCode::kInvalidHandle, EBADF});
  // A failure can still leave done above zero: the system's files report the bytes written before
  // the disk filled up.
  const FileError error = Files().Write(file, buffer, count, done);
  return error.ok() || Fail(error);
}

// On a rejected handle position keeps the caller's old value, unlike done in ReadFile and
// WriteFile.
bool SetFilePointer(HANDLE file, int64_t distance, SeekOrigin origin, int64_t& position) {
  if (file == kInvalidHandleValue) return Fail({FileErrorCode::kInvalidHandle, EBADF});
  const FileError error = Files().Seek(file, distance, origin, position);
  return error.ok() || Fail(error);
}

bool SetEndOfFile(HANDLE file) {
  if (file == kInvalidHandleValue) return Fail({FileErrorCode::kInvalidHandle, EBADF});
  const FileError error = Files().SetEnd(file);
  return error.ok() || Fail(error);
}

bool CloseHandle(HANDLE file) {
  if (file == kInvalidHandleValue) return Fail({FileErrorCode::kInvalidHandle, EBADF});
  const FileError error = Files().Close(file);
  return error.ok() || Fail(error);
}

}  // namespace win

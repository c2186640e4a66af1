// Fixtures for tests that work on files: a fresh folder under the system's temporary folder for
// one test, removed with everything in it when the test ends; helpers to make and read files; and
// a file system installed for the length of a scope; the file streams' calls counted for a scope.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/streams.h"
#include "win/file.h"

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, ending with '/'.
  const std::string& path() const noexcept { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
int64_t FileSizeOf(const std::string& path);
// `size` bytes in which each byte depends on its offset, so a chunk out of place shows.
std::string PatternBytes(size_t size, uint32_t seed = 1);

// Installs `files` as the process's file system until the scope ends.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(win::FileSystem& files) { win::SetFileSystemForTesting(&files); }
  ~ScopedFileSystem() { win::SetFileSystemForTesting(nullptr); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// Counts the Read and Write calls of file streams whose file name ends with `suffix` (every stream
// when it is empty) while it lives, reads and writes each from 1, and tells `each` of every counted
// call, with its number, before the call runs.
class StreamCalls {
 public:
  using Each = std::function<void(vcl::StreamOperation operation, int number)>;
  explicit StreamCalls(std::string suffix = {}, Each each = {});
  ~StreamCalls();
  StreamCalls(const StreamCalls&) = delete;
  StreamCalls& operator=(const StreamCalls&) = delete;

  int Reads() const noexcept { return reads_; }
  int Writes() const noexcept { return writes_; }

 private:
  std::string suffix_;
  Each each_;
  int reads_ = 0;
  int writes_ = 0;
  vcl::FileStreamObserver observer_;
};

// Fixtures for tests that work on files: a fresh folder under the system's temporary folder for
// one test, removed with everything in it when the test ends; helpers to make and read files; and
// a file system installed for the length of a scope.
#pragma once

#include <cstdint>
#include <string>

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

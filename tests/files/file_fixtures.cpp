/*
 * Gives file tests a temporary folder of their own, whole-file helpers and a counter for stream
 * calls. The helpers use the standard library and POSIX directly, so a file system installed
 * through ScopedFileSystem does not affect them. StreamCalls hooks into the file streams through
 * one process-wide observer, set in its constructor and cleared in its destructor.
 */
#include "file_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X characters in this
  // string, which then holds the real name.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesk-files-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  // The error_code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ignored;
  // A test may have taken permissions away; give them back so that everything can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Returns -1 when stat fails, which keeps a missing file apart from an empty one.
int64_t FileSizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

std::string PatternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps by definition, so a given seed and size yield the same bytes on
    // every run.
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>((state >> 16) ^ i);
  }
  return bytes;
}

// The observer captures this and is registered by address, so the object must stay where it is
// while it lives.
StreamCalls::StreamCalls(std::string suffix, Each each) : suffix_(std::move(suffix)), each_(std::move(each)) {
  observer_ = [this](const vcl::TFileStream& stream, vcl::StreamOperation operation, int32_t) {
    const std::string_view name = stream.FileName().view();
    // The length is tested first because the subtraction is unsigned: a name of 1 character with a
    // suffix of 4 would wrap to a huge offset and make substr throw.
    if (name.size() < suffix_.size() || name.substr(name.size() - suffix_.size()) != suffix_) return;
    const int number = operation == vcl::StreamOperation::kRead ? ++reads_ : ++writes_;
    if (each_) each_(operation, number);
  };
  vcl::SetFileStreamObserverForTesting(&observer_);
}

// Sets null rather than an earlier observer, so the lifetimes of two counters must not overlap.
StreamCalls::~StreamCalls() { vcl::SetFileStreamObserverForTesting(nullptr); }

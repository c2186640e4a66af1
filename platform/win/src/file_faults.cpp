// FaultInjectingFileSystem: a fault plan over another file system, for tests.
#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "win/file.h"

namespace win {

// The mutex guards every other field. The maps are keyed by operation number, and reads and writes
// are numbered separately.
struct FaultInjectingFileSystem::State {
  mutable std::mutex mutex;
  std::string suffix;
  std::set<HANDLE> watched;
  std::map<int, FileError> failing_reads;
  std::map<int, FileError> failing_writes;
  std::map<int, uint32_t> short_reads;
  std::map<int, uint32_t> short_writes;
  bool space_limited = false;
  uint64_t space_left = 0;
  // Both counters run over all watched files together and are never reset; they are raised before
  // use, so the first operation is number 1.
  int reads = 0;
  int writes = 0;
  Observer observer;
};

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem& target)
    : FileSystemWrapper(target), state_(std::make_unique<State>()) {}

// Defined here because unique_ptr can only delete State where the type is complete.
FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

// Open applies the suffix, so a change affects later opens only; handles already watched stay
// watched.
void FaultInjectingFileSystem::WatchPathsEndingWith(std::string suffix) {
  std::lock_guard lock(state_->mutex);
  state_->suffix = std::move(suffix);
}

// FailRead(3, error) fails the third watched read, whichever file it is on. A second call for the
// same number replaces the first.
void FaultInjectingFileSystem::FailRead(int number, FileError error) {
  std::lock_guard lock(state_->mutex);
  state_->failing_reads[number] = error;
}

void FaultInjectingFileSystem::FailWrite(int number, FileError error) {
  std::lock_guard lock(state_->mutex);
  state_->failing_writes[number] = error;
}

// This is an upper bound: a read asking for less is unchanged. With 0 bytes the read succeeds
// empty, as at the end of a file.
void FaultInjectingFileSystem::ShortRead(int number, uint32_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->short_reads[number] = bytes;
}

void FaultInjectingFileSystem::ShortWrite(int number, uint32_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->short_writes[number] = bytes;
}

// The budget is shared by all watched files and counts bytes written, so overwriting old data uses
// it up too.
void FaultInjectingFileSystem::LimitDiskSpace(uint64_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->space_limited = true;
  state_->space_left = bytes;
}

void FaultInjectingFileSystem::SetObserver(Observer observer) {
  std::lock_guard lock(state_->mutex);
  state_->observer = std::move(observer);
}

int FaultInjectingFileSystem::Reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->reads;
}

int FaultInjectingFileSystem::Writes() const {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}

int FaultInjectingFileSystem::OpenWatchedFiles() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->watched.size());
}

FileError FaultInjectingFileSystem::Open(const std::string& path, FileAccess access, FileShare share,
                                         FileCreation creation, HANDLE& file) {
  const FileError error = target().Open(path, access, share, creation, file);
  if (!error.ok()) return error;
  std::lock_guard lock(state_->mutex);
  const std::string& suffix = state_->suffix;
  // The size test guards the subtraction, which would wrap for a path shorter than the suffix. An
  // empty suffix matches every path.
  if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    state_->watched.insert(file);
  }
  return error;
}

FileError FaultInjectingFileSystem::Read(HANDLE file, void* buffer, uint32_t count, uint32_t& done) {
  Observer observer;
  int number = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->watched.count(file) == 0) return target().Read(file, buffer, count, done);
    number = ++state_->reads;
    observer = state_->observer;
  }
  // Called without the lock, so the observer may call back into this object. The plan is looked up
  // afterwards, so a fault it sets for this very number still takes effect.
  if (observer) observer(Operation::kRead, number);
  {
    std::lock_guard lock(state_->mutex);
    // A planned failure wins over a short read of the same number, and the target is not called.
    if (auto fault = state_->failing_reads.find(number); fault != state_->failing_reads.end()) {
      done = 0;
      return fault->second;
    }
    if (auto cut = state_->short_reads.find(number); cut != state_->short_reads.end()) {
      count = std::min(count, cut->second);
    }
  }
  if (count == 0) {
    done = 0;
    return {};
  }
  return target().Read(file, buffer, count, done);
}

FileError FaultInjectingFileSystem::Write(HANDLE file, const void* buffer, uint32_t count, uint32_t& done) {
  Observer observer;
  int number = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->watched.count(file) == 0) return target().Write(file, buffer, count, done);
    number = ++state_->writes;
    observer = state_->observer;
  }
  if (observer) observer(Operation::kWrite, number);

  uint32_t allowed = count;
  {
    std::lock_guard lock(state_->mutex);
    if (auto fault = state_->failing_writes.find(number); fault != state_->failing_writes.end()) {
      done = 0;
      return fault->second;
    }
    if (auto cut = state_->short_writes.find(number); cut != state_->short_writes.end()) {
      allowed = std::min(allowed, cut->second);
    }
    // The space limit comes after the short write. With count 100, a cut to 40 and 25 bytes left,
    // 25 are written and reported as success; the next non-empty write gets kDiskFull.
    if (state_->space_limited) {
      if (state_->space_left == 0 && count > 0) {
        done = 0;
        return {FileErrorCode::kDiskFull, ENOSPC};
      }
      allowed = static_cast<uint32_t>(std::min<uint64_t>(allowed, state_->space_left));
    }
  }
  const FileError error = target().Write(file, buffer, allowed, done);
  std::lock_guard lock(state_->mutex);
  // Charges what the target really wrote, even if it failed. The lock was released meanwhile, so
  // another write may have used the space; the min stops the unsigned value from wrapping.
  if (state_->space_limited) state_->space_left -= std::min<uint64_t>(done, state_->space_left);
  return error;
}

FileError FaultInjectingFileSystem::Close(HANDLE file) {
  {
    std::lock_guard lock(state_->mutex);
    // Forgotten before the target closes it: once closed, the same handle value may be given to a
    // new file, whose watch a later erase would remove.
    state_->watched.erase(file);
  }
  return target().Close(file);
}

}  // namespace win

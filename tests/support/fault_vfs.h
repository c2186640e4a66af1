// A SQLite VFS of the tests' own that forwards every call to SQLite's default VFS and fails the
// operations a test plans, so that the storage faults under the embedded server (a failed write, a
// full disk, a failed sync, a lock that cannot be had) come at a seam rather than by chance.
//
// Faults count only the files it watches (every file, until WatchFilesEndingWith narrows it), from
// the moment they are planned. One object at a time; it registers itself on construction and
// unregisters on destruction. Open files keep working after it is gone only if none was opened
// through it, so a test closes its connections first.
#pragma once

#include <cstdint>
#include <string>

namespace vesk_test {

class FaultVfs {
 public:
  static constexpr const char* kName = "vesk-faults";

  // `as_default`: also the VFS that every open without a named VFS uses (for code that the test
  // cannot point at a VFS, such as a plug-in loaded as a shared object).
  explicit FaultVfs(bool as_default = false);
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Faults hit only files whose names end with `suffix` ("SqlCopy.Tmp" watches the data file but
  // not its journal). Called again, it replaces the suffix.
  void WatchFilesEndingWith(std::string suffix);

  // The `nth` write to a watched file from now on fails with a disk I/O error, once.
  void FailWrite(int nth);
  // Writes to watched files fail as on a full disk once `bytes` more bytes have been written, until
  // Clear.
  void FullAfterBytes(int64_t bytes);
  // The `nth` sync of a watched file from now on fails, once.
  void FailSync(int nth);
  // The `nth` lock taken on a watched file from now on is refused as busy, once.
  void FailLock(int nth);
  // The process ends with SIGKILL at the `nth` write to a watched file from now on, before it.
  void KillAtWrite(int nth);
  // Nothing planned any more; the counts start again.
  void Clear();

  // What reached the watched files since the last Clear or plan.
  int Writes() const;
  int Syncs() const;

  struct State;

 private:
  State* state_;
};

}  // namespace vesk_test

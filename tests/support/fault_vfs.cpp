/*
 * Wraps SQLite's default VFS so that chosen writes, syncs and locks fail, or the process dies, at
 * a planned count. Open puts the wrapper's record ahead of the default VFS's file and marks
 * whether the file is watched; SQLite then calls the methods in kMethods, which consult the plan
 * for watched files and otherwise forward. Counts and plans sit in one State, reached through
 * g_state and guarded by its mutex, so only one FaultVfs can live at a time, and it must outlive
 * the connections opened through it.
 */
#include "fault_vfs.h"

#include <signal.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace vesk_test {

struct FaultVfs::State {
  std::mutex mutex;
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  std::string suffix;
  // Operations on watched files since the last Clear; refused ones count too, but bytes grows only
  // by writes let through.
  int64_t writes = 0, syncs = 0, locks = 0, bytes = 0;
  int64_t fail_write_at = 0, fail_sync_at = 0, fail_lock_at = 0, kill_at = 0;  // 0: none planned
  int64_t full_at_bytes = -1;                                                  // -1: none planned
};

namespace {

// The I/O methods receive a file and no VFS, so they reach the plan through this pointer.
FaultVfs::State* g_state = nullptr;

// An open file: ours first, the default VFS's file right behind it in the same block.
struct File {
  // Must stay first: SQLite passes a sqlite3_file pointer, which the methods cast to File.
  sqlite3_file base;
  sqlite3_file* real;
  bool watched;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
bool Watched(sqlite3_file* file) { return reinterpret_cast<File*>(file)->watched; }

// Counts one operation; true when it is the one planned to fail.
bool Hits(int64_t& count, int64_t& planned) {
  // Counting goes on even with nothing planned. With count 4 and planned 5, this call reaches 5
  // and hits; the plan is then cleared, so a retry goes through.
  ++count;
  if (planned == 0 || count != planned) return false;
  planned = 0;
  return true;
}

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  const int rc = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (Watched(file)) {
    FaultVfs::State& state = *g_state;
    std::unique_lock lock(state.mutex);
    const int64_t before = state.writes;
    // The signal comes before the forward below, so the fatal write never reaches the file: with 4
    // writes done and kill_at 6, the fifth goes through and the process dies at the sixth.
    if (state.kill_at != 0 && before + 1 == state.kill_at) raise(SIGKILL);
    if (Hits(state.writes, state.fail_write_at)) return SQLITE_IOERR_WRITE;
    // The limit is on bytes written, overwrites included, not on file size. With bytes 0 and a
    // limit of 4096, a 4096-byte write passes and one more byte is refused. This plan is not
    // cleared by a hit, so the disk stays full until Clear.
    if (state.full_at_bytes >= 0 && state.bytes + amount > state.full_at_bytes) return SQLITE_FULL;
    state.bytes += amount;
  }
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

// Shrinking a file gives no room back to the byte limit.
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (Watched(file)) {
    std::unique_lock lock(g_state->mutex);
    if (Hits(g_state->syncs, g_state->fail_sync_at)) return SQLITE_IOERR_FSYNC;
  }
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (Watched(file)) {
    std::unique_lock lock(g_state->mutex);
    // Refused before the default VFS is asked, so the file's lock level is unchanged.
    if (Hits(g_state->locks, g_state->fail_lock_at)) return SQLITE_BUSY;
  }
  return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }

int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}

// Locks on the write-ahead log's shared memory bypass the lock count.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int delete_flag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), delete_flag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 3 of the methods, each forwarded. SQLite maps no file into memory unless asked to, so
// every write of a page passes through Write.
const sqlite3_io_methods kMethods = {3,
                                     &Close,
                                     &Read,
                                     &Write,
                                     &Truncate,
                                     &Sync,
                                     &FileSize,
                                     &Lock,
                                     &Unlock,
                                     &CheckReservedLock,
                                     &FileControl,
                                     &SectorSize,
                                     &DeviceCharacteristics,
                                     &ShmMap,
                                     &ShmLock,
                                     &ShmBarrier,
                                     &ShmUnmap,
                                     &Fetch,
                                     &Unfetch};

bool EndsWith(const char* name, const std::string& suffix) {
  // Tested before the null name, which SQLite passes for temporary files, so without a suffix
  // those are watched too.
  if (suffix.empty()) return true;
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  return length >= suffix.size() &&
         std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* state = static_cast<FaultVfs::State*>(vfs->pAppData);
  auto* ours = reinterpret_cast<File*>(file);
  ours->base.pMethods = nullptr;
  // SQLite allocates szOsFile bytes per file, which the constructor sized for both records.
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  {
    std::unique_lock lock(state->mutex);
    // Decided once per open: a later suffix leaves files already open as they were.
    ours->watched = EndsWith(name, state->suffix);
  }
  const int rc = state->real->xOpen(state->real, name, ours->real, flags, out_flags);
  // SQLite calls xClose even after a failed open if methods are set, so ours are set exactly when
  // the real file has some to forward to.
  if (ours->real->pMethods != nullptr) ours->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

FaultVfs::FaultVfs(bool as_default) : state_(new State) {
  state_->real = sqlite3_vfs_find(nullptr);
  // The copy keeps the default's other entries, such as deletion and existence checks, so those
  // run without faults.
  state_->vfs = *state_->real;
  state_->vfs.zName = kName;
  state_->vfs.pNext = nullptr;
  state_->vfs.pAppData = state_;
  state_->vfs.szOsFile = static_cast<int>(sizeof(File)) + state_->real->szOsFile;
  state_->vfs.xOpen = &Open;
  g_state = state_;
  if (sqlite3_vfs_register(&state_->vfs, as_default ? 1 : 0) != SQLITE_OK) std::abort();
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&state_->vfs);
  // The default VFS is the default again once ours is gone.
  sqlite3_vfs_register(state_->real, 1);
  g_state = nullptr;
  delete state_;
}

void FaultVfs::WatchFilesEndingWith(std::string suffix) {
  std::unique_lock lock(state_->mutex);
  state_->suffix = std::move(suffix);
}

void FaultVfs::FailWrite(int nth) {
  std::unique_lock lock(state_->mutex);
  // Relative to the count so far: after 7 writes, FailWrite(1) plans the 8th.
  state_->fail_write_at = state_->writes + nth;
}

void FaultVfs::FullAfterBytes(int64_t bytes) {
  std::unique_lock lock(state_->mutex);
  state_->full_at_bytes = state_->bytes + bytes;
}

void FaultVfs::FailSync(int nth) {
  std::unique_lock lock(state_->mutex);
  state_->fail_sync_at = state_->syncs + nth;
}

void FaultVfs::FailLock(int nth) {
  std::unique_lock lock(state_->mutex);
  state_->fail_lock_at = state_->locks + nth;
}

void FaultVfs::KillAtWrite(int nth) {
  std::unique_lock lock(state_->mutex);
  state_->kill_at = state_->writes + nth;
}

void FaultVfs::Clear() {
  std::unique_lock lock(state_->mutex);
  // Counts and plans reset together, because a plan holds an absolute count. The suffix stays as
  // set.
  state_->writes = state_->syncs = state_->locks = state_->bytes = 0;
  state_->fail_write_at = state_->fail_sync_at = state_->fail_lock_at = state_->kill_at = 0;
  state_->full_at_bytes = -1;
}

int FaultVfs::Writes() const {
  std::unique_lock lock(state_->mutex);
  return static_cast<int>(state_->writes);
}

int FaultVfs::Syncs() const {
  std::unique_lock lock(state_->mutex);
  return static_cast<int>(state_->syncs);
}

}  // namespace vesk_test

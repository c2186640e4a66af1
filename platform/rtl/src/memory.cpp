// The module's memory manager and the run time's checked allocation routines.
#include "rtl/memory.h"

#include <climits>
#include <cstdlib>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// The casts from int32_t to size_t hold because CheckedSize lets only sizes from 1 to INT32_MAX
// through.
void* CHeapGet(int32_t size) { return std::malloc(static_cast<size_t>(size)); }
int32_t CHeapFree(void* block) {
  std::free(block);
  return 0;
}
void* CHeapResize(void* block, int32_t size) { return std::realloc(block, static_cast<size_t>(size)); }

constexpr MemoryManager kBuiltIn{&CHeapGet, &CHeapFree, &CHeapResize};

// Constant-initialised, so that it is in force before any code of the module runs.
constinit MemoryManager g_manager = kBuiltIn;

// Managers take an int32_t, so 0 and anything above 2147483647 raise EOutOfMemory here, before the
// cast could change the value.
int32_t CheckedSize(size_t size) {
  if (size == 0 || size > static_cast<size_t>(INT32_MAX)) throw EOutOfMemory();
  return static_cast<int32_t>(size);
}

}  // namespace

const MemoryManager& GetMemoryManager() noexcept { return g_manager; }
void SetMemoryManager(const MemoryManager& manager) noexcept { g_manager = manager; }
const MemoryManager& BuiltInMemoryManager() noexcept { return kBuiltIn; }

void* GetMem(size_t size) {
  void* block = g_manager.get(CheckedSize(size));
  if (block == nullptr) throw EOutOfMemory();
  return block;
}

// Null never reaches the manager; a nonzero result from its free becomes EInvalidPointer.
void FreeMem(void* block) {
  if (block == nullptr) return;
  if (g_manager.free(block) != 0) throw EInvalidPointer();
}

// The manager's resize sees neither a null block nor size 0: the first allocates, the second frees
// and gives null.
void* ReallocMem(void* block, size_t size) {
  if (block == nullptr) return size == 0 ? nullptr : GetMem(size);
  if (size == 0) {
    FreeMem(block);
    return nullptr;
  }
  // When the built-in realloc fails, the old block stays allocated and still belongs to the
  // caller.
  void* moved = g_manager.resize(block, CheckedSize(size));
  if (moved == nullptr) throw EOutOfMemory();
  return moved;
}

}  // namespace rtl

// The run time's memory manager: the three operations from which every heap block of this module's
// run time comes (strings, class-library objects). A module starts on a built-in manager over the C
// heap and may install another one once, at load, before it takes any block that outlives start-up;
// the plug-in and the instance library install the host's shared memory manager, so that a block one
// of them allocates can be released by the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtl {

struct MemoryManager {
  // Gives a new block of `size` bytes (never 0), or null when it cannot.
  void* (*get)(int32_t size);
  // Releases a block that get or resize gave; 0 when it did.
  int32_t (*free)(void* block);
  // Resizes a block to `size` bytes (never 0); the block may move; null when it cannot.
  void* (*resize)(void* block, int32_t size);
};

// The manager in force for this module. Not thread-safe to change: install only at load.
const MemoryManager& GetMemoryManager() noexcept;
void SetMemoryManager(const MemoryManager& manager) noexcept;
// The built-in manager over the C heap.
const MemoryManager& BuiltInMemoryManager() noexcept;

// Raise EOutOfMemory when the manager gives no block, EInvalidPointer when free fails. A size
// outside 1..INT32_MAX is out of memory. FreeMem(null) does nothing; ReallocMem of null gets a new
// block, and ReallocMem to size 0 frees the block and answers null.
void* GetMem(size_t size);
void FreeMem(void* block);
void* ReallocMem(void* block, size_t size);

}  // namespace rtl

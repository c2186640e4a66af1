// The host installation's shared memory manager: one heap for every module of the host process,
// so that a block one module allocates can be released by another. Thread-safe.
#pragma once

#include <cstdint>

extern "C" {
// A new block of `size` bytes (1 .. INT32_MAX); null when it cannot.
void* SharemmGetMem(int32_t size);
// Releases a block that SharemmGetMem or SharemmReallocMem gave; 0 when it did, non-zero for a
// pointer that is no live block of this manager.
int32_t SharemmFreeMem(void* block);
// Resizes a live block; the block may move; null when it cannot (the old block stays valid).
void* SharemmReallocMem(void* block, int32_t size);

// For tests: live blocks, and the number of successful frees, since the process started.
int64_t SharemmLiveBlockCount(void);
int64_t SharemmFreeCount(void);
}

// Binds the host's shared memory manager as this test module's memory manager for a scope, as
// the plug-in and the instance library do at load.
#pragma once

#include "rtl/memory.h"
#include "sharemm.h"

namespace vesk_test {

class ScopedSharedMemoryManager {
 public:
  ScopedSharedMemoryManager() : previous_(rtl::GetMemoryManager()) {
    rtl::SetMemoryManager(rtl::MemoryManager{&SharemmGetMem, &SharemmFreeMem, &SharemmReallocMem});
  }
  ~ScopedSharedMemoryManager() { rtl::SetMemoryManager(previous_); }
  ScopedSharedMemoryManager(const ScopedSharedMemoryManager&) = delete;
  ScopedSharedMemoryManager& operator=(const ScopedSharedMemoryManager&) = delete;

 private:
  rtl::MemoryManager previous_;
};

}  // namespace vesk_test
